/*
 * Shows the report of one profile test: a heading with profile, source, mask and folder, the
 * problems found, a table of the elements the run would handle, and a detail pane for the current
 * element. The constructor picks the profile from the report, joins the report's problems with the
 * profile's, and fills the table. ShowElements copies the elements into elements_, and each change
 * of the current cell calls ShowDetails, which rebuilds the detail lines from elements_ through
 * DetailTexts. Table cells and detail lines use the same texts from DetailTexts, so a cell shows
 * on one line what its detail line shows in full.
 */
#include "configurator/ProfileTestDialog.h"

#include "configurator/QtText.h"
#include "configurator/WindowPlacement.h"
#include "configurator/widgets/ElidedLabel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace qv {

namespace {

// The label holds plain text, wraps and can be selected by mouse; BuildDetails adds keyboard
// selection for the detail lines.
QLabel* NewLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // a subject is no markup
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "12 (Rechnung)", or the id with a note that the Indexserver knows no such
// entry.
QString IdAndName(std::int32_t id, const std::string& name) {
    // An empty name counts as unknown; for example, id 12 with no name gives "12 (unbekannt)".
    return name.empty() ? QStringLiteral("%1 (unbekannt)").arg(id)
                        : QStringLiteral("%1 (%2)").arg(id).arg(Q(name));
}

// Base 1024 with one decimal and a German decimal comma: 1536 bytes gives 1,5 kilobytes.
QString SizeText(std::uint64_t size) {
    return QLocale(QLocale::German)
        .formattedDataSize(static_cast<qint64>(size), 1, QLocale::DataSizeTraditionalFormat);
}

// Each file is one line of name and size; an element without files reads "keine".
QString FilesText(const DryRunElement& element) {
    QStringList lines;
    for (const DryRunFile& file : element.files)
        lines.append(QStringLiteral("%1 (%2)").arg(Q(file.name), SizeText(file.size)));
    return lines.isEmpty() ? QStringLiteral("keine") : lines.join(QLatin1Char('\n'));
}

// One short name per file, in the order FilesText lists the files; empty when there are no files.
QString ShortNamesText(const DryRunElement& element) {
    QStringList lines;
    for (const DryRunFile& file : element.files)
        lines.append(Q(file.shortName));
    return lines.join(QLatin1Char('\n'));
}

// "Zeile: Wert" per line; with several files each file's lines under its name.
QString IndexText(const DryRunElement& element) {
    // A file's name appears as a [heading] only when the element has more than one file and that
    // file has index lines. A line without a name is shown by its number, for example "Zeile 3:
    // 4711".
    QStringList lines;
    for (const DryRunFile& file : element.files) {
        if (element.files.size() > 1 && !file.indexLines.empty())
            lines.append(QStringLiteral("[%1]").arg(Q(file.name)));
        for (const DryRunIndexLine& line : file.indexLines)
            lines.append(QStringLiteral("%1: %2").arg(
                line.lineName.empty() ? QStringLiteral("Zeile %1").arg(line.line)
                                      : Q(line.lineName),
                Q(line.value)));
    }
    return lines.join(QLatin1Char('\n'));
}

const DryRunProfile* ProfileOf(const DryRunReport& report, const QString& name) {
    // The name is matched without case; with no match the report's first profile is used, and the
    // result is null only when the report has none.
    const auto named =
        std::find_if(report.profiles.begin(), report.profiles.end(), [&](const DryRunProfile& p) {
            return Q(p.name).compare(name, Qt::CaseInsensitive) == 0;
        });
    if (named != report.profiles.end())
        return &*named;
    return report.profiles.empty() ? nullptr : &report.profiles.front();
}

// The caption of each line of the details, in the order of Detail.
constexpr std::array<const char*, ProfileTestDialog::DetailCount> kDetailCaptions = {
    "Betreff",    "Absender",  "Datum",      "Dateien", "Kurzbezeichnung",
    "Indexwerte", "Haftnotiz", "Zusatztext", "Danach"};

// What each line of the details says about `element`, in the order of
// Detail; texts whole.
std::array<QString, ProfileTestDialog::DetailCount> DetailTexts(const DryRunElement& element) {
    // The order must match kDetailCaptions and Detail, because both the table and the pane index
    // this array by Detail.
    return {Q(element.subject),    Q(element.sender),         Q(element.date),
            FilesText(element),    ShortNamesText(element),   IndexText(element),
            Q(element.stickyNote), Q(element.additionalText), Q(OutcomeText(element))};
}

// The room the dialog would like; a smaller screen gets less.
constexpr QSize kWantedSize{1100, 720};

} // namespace

// The order must match the columns ShowElements fills: Subject, Sender, Date, After.
QStringList ProfileTestColumnTitles() {
    return {QStringLiteral("Betreff"), QStringLiteral("Absender"), QStringLiteral("Datum"),
            QStringLiteral("Danach")};
}

ProfileTestDialog::ProfileTestDialog(const DryRunReport& report, const QString& profileName,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgProfileTest"));
    setWindowTitle(QStringLiteral("Profil testen: %1").arg(profileName));
    FitDialog(*this, kWantedSize);
    auto* layout = new QVBoxLayout(this);

    // Profile, source, mask and target are one line each: a long path loses
    // its middle, not the screen.
    lblProfile_ = new ElidedLabel(Qt::ElideMiddle, this);
    lblProfile_->setObjectName(QStringLiteral("lblProfile"));
    QFont heading = lblProfile_->font();
    heading.setBold(true);
    // The heading is 15 percent larger than the dialog's font.
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    lblProfile_->setFont(heading);
    layout->addWidget(lblProfile_);
    lblTarget_ = new ElidedLabel(Qt::ElideMiddle, this);
    lblTarget_->setObjectName(QStringLiteral("lblTarget"));
    layout->addWidget(lblTarget_);

    lblProblems_ = NewLabel("lblProblems", this);
    layout->addWidget(lblProblems_);
    lstProblems_ = new QListWidget(this);
    lstProblems_->setObjectName(QStringLiteral("lstProblems"));
    lstProblems_->setWordWrap(true);
    layout->addWidget(lstProblems_);

    lblSummary_ = NewLabel("lblSummary", this);
    layout->addWidget(lblSummary_);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splElements"));
    split->setChildrenCollapsible(false);
    tblElements_ = new QTableWidget(0, ColumnCount, split);
    tblElements_->setObjectName(QStringLiteral("tblElements"));
    tblElements_->setHorizontalHeaderLabels(ProfileTestColumnTitles());
    tblElements_->verticalHeader()->hide();
    tblElements_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblElements_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab goes on to the details; the arrow keys move through the rows.
    tblElements_->setTabKeyNavigation(false);
    tblElements_->setSelectionMode(QAbstractItemView::SingleSelection);
    tblElements_->setWordWrap(false);
    // Each row is one text line plus a small margin, which suits cells that never wrap.
    tblElements_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    split->addWidget(tblElements_);
    split->addWidget(BuildDetails());
    // The table and the details share the split's room in a ratio of 2 to 3.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);
    // Only the new row is used, so moving between cells of one row shows the same details again.
    connect(tblElements_, &QTableWidget::currentCellChanged, this,
            [this](int row) { ShowDetails(row); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(QStringLiteral("Schließen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Problems of the whole report come first, then those of the profile shown.
    std::vector<std::string> problems = report.problems;
    const DryRunProfile* profile = ProfileOf(report, profileName);
    if (profile) {
        problems.insert(problems.end(), profile->problems.begin(), profile->problems.end());
        lblProfile_->setText(QStringLiteral("Profil „%1“%2: Quelle %3")
                                 .arg(Q(profile->name),
                                      profile->active ? QString() : QStringLiteral(" (inaktiv)"),
                                      Q(profile->source)));
        lblTarget_->setText(QStringLiteral("Maske: %1    Ablageordner: %2")
                                .arg(IdAndName(profile->maskId, profile->maskName),
                                     IdAndName(profile->targetId, profile->targetName)));
        lblSummary_->setText(Q(SummaryText(*profile)));
        ShowElements(*profile);
    } else {
        lblProfile_->setText(QStringLiteral("Profil „%1“").arg(profileName));
        lblSummary_->setText(QStringLiteral("Der Test hat kein Profil geprüft."));
        // With no profile the table stays empty and every detail line is blanked.
        ShowDetails(-1);
    }
    ShowProblems(problems);
    tblElements_->setFocus();
}

QWidget* ProfileTestDialog::BuildDetails() {
    // Long texts (a body as additional text, many index lines) scroll inside
    // the pane.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrElement"));
    scroll->setWidgetResizable(true);
    auto* pane = new QWidget(scroll);
    auto* form = new QFormLayout(pane);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    // There is one caption and one value label per Detail, in its order; details_ keeps the value
    // labels for ShowDetails.
    for (int line = 0; line < DetailCount; ++line) {
        const auto index = static_cast<std::size_t>(line);
        QLabel* value = NewLabel(kDetailNames[index], pane);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* caption =
            new QLabel(QString::fromUtf8(kDetailCaptions[index]) + QLatin1Char(':'), pane);
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        form->addRow(caption, value);
        details_[index] = value;
    }
    scroll->setWidget(pane);
    return scroll;
}
void ProfileTestDialog::ShowProblems(const std::vector<std::string>& problems) {
    // With no problems there is a single line, and the list is hidden.
    if (problems.empty()) {
        lblProblems_->setText(QStringLiteral("Keine Probleme gefunden."));
        lstProblems_->hide();
        return;
    }
    // The count decides between the singular and the plural, for example "1 Problem" and "3
    // Probleme".
    lblProblems_->setText(problems.size() == 1
                              ? QStringLiteral("1 Problem gefunden:")
                              : QStringLiteral("%1 Probleme gefunden:").arg(problems.size()));
    QFont bold = lblProblems_->font();
    bold.setBold(true);
    lblProblems_->setFont(bold);
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (const std::string& problem : problems)
        new QListWidgetItem(warning, Q(problem), lstProblems_);
    // As high as its lines, up to a few; more scroll.
    const int rows = std::min(static_cast<int>(problems.size()), 4);
    lstProblems_->setMaximumHeight(rows * (lstProblems_->sizeHintForRow(0) + 2) +
                                   2 * lstProblems_->frameWidth() + 4);
}

void ProfileTestDialog::ShowElements(const DryRunProfile& profile) {
    // elements_ holds its own copy, and ShowDetails reads from it on every later cell change.
    elements_ = profile.elements;
    tblElements_->setRowCount(static_cast<int>(elements_.size()));
    for (int row = 0; row < tblElements_->rowCount(); ++row) {
        const auto texts = DetailTexts(elements_[static_cast<std::size_t>(row)]);
        // Each table column takes its text from the matching Detail line.
        const std::pair<Column, Detail> cells[] = {{Subject, SubjectDetail},
                                                   {Sender, SenderDetail},
                                                   {Date, DateDetail},
                                                   {After, AfterDetail}};
        for (const auto& [column, detail] : cells) {
            // One line per element; the cell's tooltip holds what it cuts off.
            const QString& text = texts[static_cast<std::size_t>(detail)];
            // Line breaks become spaces in the cell: "a\nb" shows as "a b", and the tooltip keeps
            // the breaks.
            auto* item = new QTableWidgetItem(QString(text).replace(QLatin1Char('\n'), ' '));
            item->setToolTip(text);
            tblElements_->setItem(row, column, item);
        }
    }
    QHeaderView* header = tblElements_->horizontalHeader();
    // Columns first fit their content. Then Subject takes the remaining width, and the other three
    // are capped at 280 pixels.
    tblElements_->resizeColumnsToContents();
    header->setSectionResizeMode(Subject, QHeaderView::Stretch);
    for (const Column column : {Sender, Date, After})
        tblElements_->setColumnWidth(column, std::min(tblElements_->columnWidth(column), 280));
    // This selects the first element, or none when there are none. The direct call also fills the
    // pane when no cell change is reported, as with an empty list.
    tblElements_->setCurrentCell(elements_.empty() ? -1 : 0, 0);
    ShowDetails(tblElements_->currentRow());
}

void ProfileTestDialog::ShowDetails(int row) {
    // Rows outside elements_, such as -1, give default, empty texts, which blank every line.
    const bool shown = row >= 0 && row < static_cast<int>(elements_.size());
    const auto texts = shown ? DetailTexts(elements_[static_cast<std::size_t>(row)])
                             : std::array<QString, DetailCount>{};
    for (std::size_t line = 0; line < details_.size(); ++line)
        details_[line]->setText(texts[line]);
}

} // namespace qv
