#include "configurator/ProfileTestDialog.h"

#include "configurator/QtText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace qv {

namespace {

QLabel* NewLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "12 (Rechnung)", or the id with a note that the Indexserver knows no such
// entry.
QString IdAndName(std::int32_t id, const std::string& name) {
    return name.empty() ? QStringLiteral("%1 (unbekannt)").arg(id)
                        : QStringLiteral("%1 (%2)").arg(id).arg(Q(name));
}

QString SizeText(std::uint64_t size) {
    return QLocale(QLocale::German)
        .formattedDataSize(static_cast<qint64>(size), 1, QLocale::DataSizeTraditionalFormat);
}

QString FilesText(const DryRunElement& element) {
    QStringList lines;
    for (const DryRunFile& file : element.files)
        lines.append(QStringLiteral("%1 (%2)").arg(Q(file.name), SizeText(file.size)));
    return lines.isEmpty() ? QStringLiteral("keine") : lines.join(QLatin1Char('\n'));
}

QString ShortNamesText(const DryRunElement& element) {
    QStringList lines;
    for (const DryRunFile& file : element.files)
        lines.append(Q(file.shortName));
    return lines.join(QLatin1Char('\n'));
}

// "Zeile: Wert" per line; with several files each file's lines under its name.
QString IndexText(const DryRunElement& element) {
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

// The first line of a text, cut to `kShortText` characters.
QString Shortened(const std::string& text) {
    QString all = Q(text).simplified();
    if (all.size() > ProfileTestDialog::kShortText)
        all = all.left(ProfileTestDialog::kShortText - 1) + QChar(0x2026);
    return all;
}

// "Haftnotiz: …" and "Zusatztext: …", each as `form` shows it; only those
// the element has.
QString NotesText(const DryRunElement& element, QString (*form)(const std::string&)) {
    const std::pair<const char*, const std::string*> notes[] = {
        {"Haftnotiz", &element.stickyNote}, {"Zusatztext", &element.additionalText}};
    QStringList lines;
    for (const auto& [caption, text] : notes)
        if (!text->empty())
            lines.append(QString::fromUtf8(caption) + QStringLiteral(": ") + form(*text));
    return lines.join(QLatin1Char('\n'));
}

const DryRunProfile* ProfileOf(const DryRunReport& report, const QString& name) {
    const auto named =
        std::find_if(report.profiles.begin(), report.profiles.end(), [&](const DryRunProfile& p) {
            return Q(p.name).compare(name, Qt::CaseInsensitive) == 0;
        });
    if (named != report.profiles.end())
        return &*named;
    return report.profiles.empty() ? nullptr : &report.profiles.front();
}

} // namespace

QStringList ProfileTestColumnTitles() {
    return {QStringLiteral("Betreff"),
            QStringLiteral("Absender"),
            QStringLiteral("Datum"),
            QStringLiteral("Dateien"),
            QStringLiteral("Kurzbezeichnung"),
            QStringLiteral("Indexwerte"),
            QStringLiteral("Haftnotiz / Zusatztext"),
            QStringLiteral("Danach")};
}

ProfileTestDialog::ProfileTestDialog(const DryRunReport& report, const QString& profileName,
                                     QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgProfileTest"));
    setWindowTitle(QStringLiteral("Profil testen: %1").arg(profileName));
    resize(1360, 600);
    auto* layout = new QVBoxLayout(this);

    lblProfile_ = NewLabel("lblProfile", this);
    QFont heading = lblProfile_->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    lblProfile_->setFont(heading);
    layout->addWidget(lblProfile_);
    lblTarget_ = NewLabel("lblTarget", this);
    layout->addWidget(lblTarget_);

    lblProblems_ = NewLabel("lblProblems", this);
    layout->addWidget(lblProblems_);
    lstProblems_ = new QListWidget(this);
    lstProblems_->setObjectName(QStringLiteral("lstProblems"));
    lstProblems_->setWordWrap(true);
    layout->addWidget(lstProblems_);

    lblSummary_ = NewLabel("lblSummary", this);
    layout->addWidget(lblSummary_);
    tblElements_ = new QTableWidget(0, ColumnCount, this);
    tblElements_->setObjectName(QStringLiteral("tblElements"));
    tblElements_->setHorizontalHeaderLabels(ProfileTestColumnTitles());
    tblElements_->verticalHeader()->hide();
    tblElements_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblElements_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab goes on to "Schließen"; the arrow keys move through the rows.
    tblElements_->setTabKeyNavigation(false);
    tblElements_->setWordWrap(true);
    tblElements_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(tblElements_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(QStringLiteral("Schließen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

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
    }
    ShowProblems(problems);
}

void ProfileTestDialog::ShowProblems(const std::vector<std::string>& problems) {
    if (problems.empty()) {
        lblProblems_->setText(QStringLiteral("Keine Probleme gefunden."));
        lstProblems_->hide();
        return;
    }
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
    tblElements_->setRowCount(static_cast<int>(profile.elements.size()));
    for (int row = 0; row < tblElements_->rowCount(); ++row) {
        const DryRunElement& element = profile.elements[static_cast<std::size_t>(row)];
        const std::pair<Column, QString> cells[] = {
            {Subject, Q(element.subject)},
            {Sender, Q(element.sender)},
            {Date, Q(element.date)},
            {Files, FilesText(element)},
            {ShortName, ShortNamesText(element)},
            {IndexValues, IndexText(element)},
            {Notes, NotesText(element, Shortened)},
            {After, Q(OutcomeText(element))},
        };
        for (const auto& [column, text] : cells) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(text);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            tblElements_->setItem(row, column, item);
        }
        tblElements_->item(row, Notes)->setToolTip(NotesText(element, Q));
    }
    // As wide as the contents up to a limit per column; longer texts wrap
    // and the row grows.
    // Together narrower than the dialog, so that "Danach" shows whole.
    constexpr std::array<int, ColumnCount> kMaxWidth = {140, 160, 125, 180, 150, 200, 180, 170};
    tblElements_->resizeColumnsToContents();
    for (int column = 0; column < ColumnCount; ++column)
        tblElements_->setColumnWidth(column, std::min(tblElements_->columnWidth(column),
                                                      kMaxWidth[static_cast<std::size_t>(column)]));
    tblElements_->horizontalHeader()->setStretchLastSection(true);
    tblElements_->resizeRowsToContents();
}

} // namespace qv
