// The page "ELO" of the main window: the profile's mask and the fields filling
// its lines ("Maske"), the target folder and the flags ("Zusatz"), the short
// name's items ("Kurzbezeichnung") and the Automation Services script.

#include "common/U_misc.h"
#include "config/FieldNames.h"
#include "configurator/MessagePresenter.h"
#include "configurator/QtText.h"
#include "configurator/U_MainConfig.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/FieldGrid.h"
#include "elo/EloRules.h"
#include "elo/U_ELO.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qv {

namespace {

// The fields of a David entry that fill a mask line or the short name, after
// an empty choice.
QStringList FieldChoices() {
    QStringList choices{QString()};
    for (const FieldName& field : kFieldNames)
        choices << Q(std::string(field.name));
    return choices;
}

// The short name's list: the same fields, then three further empty entries.
QStringList ObjShortChoices() {
    return FieldChoices() << QString() << QString() << QString();
}

// A mask line's position among all lines of its mask, unnamed ones included:
// the number the service keys its index value by.
constexpr int kLinePositionRole = Qt::UserRole;

// A short name of more items than this is not a template someone wrote: a
// position beyond it is skipped rather than filling the grid with empty rows.
constexpr int kMaxObjShortRows = 1000;

// What reading a mask's lines brings back from the worker thread.
struct MaskLinesOutcome {
    std::string error;
    std::vector<std::string> lines;
};

// What looking up the target folder brings back from the worker thread.
struct PathOutcome {
    bool loggedIn = false;
    std::optional<TEloEntry> entry;
    std::string path;
    std::string error;
};

QString PathText(const PathOutcome& outcome) {
    if (!outcome.loggedIn)
        return QStringLiteral("Nicht am Indexserver angemeldet.");
    if (!outcome.error.empty())
        return QStringLiteral("Fehler: ") + Q(outcome.error);
    if (!outcome.entry)
        return QStringLiteral("Kein Eintrag mit dieser ObjId im Archiv.");
    const QString where =
        Q(outcome.entry->name) + (outcome.path.empty() ? QString() : " (" + Q(outcome.path) + ")");
    return outcome.entry->isFolder ? where : QStringLiteral("Ein Dokument, kein Ordner: ") + where;
}

// An item's position; nothing when its name is not a number.
std::optional<std::int32_t> PositionOf(const IXMLIndexType& item) {
    try {
        return item.name();
    } catch (const ConfigError&) {
        return std::nullopt;
    }
}

// The stored target folder; `otherwise` when it is not a number.
std::int32_t TargetOf(const IXMLELOType& elo, std::int32_t otherwise) {
    try {
        return elo.DestinationObjId();
    } catch (const ConfigError&) {
        return otherwise;
    }
}

// The target folder's id as the field shows it: none (-1) is empty.
QString ObjIdText(std::int32_t id) {
    return id == -1 ? QString() : QString::number(id);
}

int DigitsIn(const QString& text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }));
}

// Whether `widget` is `container` or lies inside it (popups of its editors
// included).
bool Within(const QWidget* widget, const QWidget* container) {
    for (; widget; widget = widget->parentWidget())
        if (widget == container)
            return true;
    return false;
}

// Replaces the items of `list` by one per row with a field: `positionOf` the
// row as its name, the field as its text. Rows without a field keep their
// number free.
template <class List, class Position>
void StoreFieldRows(const FieldGrid& grid, List& list, const Position& positionOf) {
    list.Clear();
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QString field = grid.Text(row, grid.FieldColumn());
        if (field.isEmpty())
            continue;
        const auto item = list.Add();
        item->SetName(positionOf(row));
        item->SetText(S(field));
    }
}

QPushButton* NewObjShortButton(const char* name, const QString& caption, Picture picture,
                               QWidget* parent) {
    auto* button = new QPushButton(PictureIcon(picture), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(95, 25);
    // The picture at the right of the caption.
    button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

QLineEdit* NewTextField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// Building the pages.

QWidget* TF_MainConfig::BuildMaskPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("cxTS_Mask"));
    auto* layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Maske"), page), 0, 0);
    cxCB_Mask = new QComboBox(page);
    cxCB_Mask->setObjectName(QStringLiteral("cxCB_Mask"));
    cxCB_Mask->setFixedWidth(283);
    layout->addWidget(cxCB_Mask, 0, 1, Qt::AlignLeft);
    cxG_Mask = new FieldGrid(QStringLiteral("cxG_Mask"),
                             {QStringLiteral("Indexzeile"), QStringLiteral("Feld")}, {156, 131},
                             FieldChoices(), page);
    layout->addWidget(cxG_Mask, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    return page;
}

QWidget* TF_MainConfig::BuildZusatzPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("cxTS_Zusatz"));
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(QStringLiteral("ObjId des Ablageordners"), page);
    layout->addWidget(caption);
    auto* target = new QHBoxLayout;
    cxBE_DestinationObjId = new ButtonEdit(QStringLiteral("cxBE_DestinationObjId"), page);
    cxBE_DestinationObjId->setFixedWidth(166);
    caption->setBuddy(cxBE_DestinationObjId);
    target->addWidget(cxBE_DestinationObjId);
    cxL_DestinationPath = new QLabel(page);
    cxL_DestinationPath->setObjectName(QStringLiteral("cxL_DestinationPath"));
    target->addWidget(cxL_DestinationPath, 1);
    layout->addLayout(target);
    cxCB_Kommentar = new QCheckBox(QStringLiteral("Tobit Kommentar als Haftnotiz"), page);
    cxCB_Kommentar->setObjectName(QStringLiteral("cxCB_Kommentar"));
    layout->addWidget(cxCB_Kommentar);
    cxCB_Zusatztext =
        new QCheckBox(QStringLiteral("eMail Body Text in Zusatztext übernehmen"), page);
    cxCB_Zusatztext->setObjectName(QStringLiteral("cxCB_Zusatztext"));
    layout->addWidget(cxCB_Zusatztext);
    layout->addStretch(1);
    return page;
}

QWidget* TF_MainConfig::BuildObjShortPage() {
    cxTS_ObjShort = new QWidget(this);
    cxTS_ObjShort->setObjectName(QStringLiteral("cxTS_ObjShort"));
    auto* layout = new QGridLayout(cxTS_ObjShort);
    layout->addWidget(new QLabel(QStringLiteral("Elemente"), cxTS_ObjShort), 0, 0);
    cxGridObjShort = new FieldGrid(QStringLiteral("cxGridObjShort"), {QStringLiteral("Feld")},
                                   {131}, ObjShortChoices(), cxTS_ObjShort);
    cxGridObjShort->setFixedWidth(237);
    layout->addWidget(cxGridObjShort, 1, 0);
    auto* buttons = new QVBoxLayout;
    cxB_ObjShortAdd = NewObjShortButton("cxB_ObjShortAdd", QStringLiteral("Einfügen "),
                                        Picture::Add, cxTS_ObjShort);
    cxB_ObjShortDel = NewObjShortButton("cxB_ObjShortDel", QStringLiteral("Löschen  "),
                                        Picture::Remove, cxTS_ObjShort);
    cxB_ObjShortUp = NewObjShortButton("cxB_ObjShortUp", QStringLiteral("Move Up    "), Picture::Up,
                                       cxTS_ObjShort);
    cxB_ObjShortDown = NewObjShortButton("cxB_ObjShortDown", QStringLiteral("Move Down"),
                                         Picture::Down, cxTS_ObjShort);
    for (QPushButton* button : {cxB_ObjShortAdd, cxB_ObjShortDel, cxB_ObjShortUp, cxB_ObjShortDown})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 1);
    layout->setColumnStretch(2, 1);
    return cxTS_ObjShort;
}

QWidget* TF_MainConfig::BuildAsPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("cxTS_AS"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("URL für AS"), page));
    cxTE_ASURL = NewTextField("cxTE_ASURL", page);
    cxTE_ASURL->setPlaceholderText(QStringLiteral("http://localhost:8080/as-archiv"));
    layout->addWidget(cxTE_ASURL);
    layout->addWidget(new QLabel(QStringLiteral("Name des AS Skripts"), page));
    cxTE_ASName = NewTextField("cxTE_ASName", page);
    layout->addWidget(cxTE_ASName);
    layout->addStretch(1);
    return page;
}

void TF_MainConfig::ConnectEloHandlers() {
    connect(cxCB_Mask, &QComboBox::currentIndexChanged, this,
            &TF_MainConfig::cxCB_MaskPropertiesChange);
    connect(cxG_Mask, &FieldGrid::DropDownClosed, this, &TF_MainConfig::StoreMaskLines);
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (Within(old, cxG_Mask) && !Within(now, cxG_Mask))
                StoreMaskLines();
        });
    connect(cxBE_DestinationObjId, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxBE_DestinationObjIdPropertiesChange);
    connect(cxBE_DestinationObjId, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBE_DestinationObjIdPropertiesButtonClick);
    connect(cxCB_Kommentar, &QCheckBox::toggled, this,
            &TF_MainConfig::cxCB_KommentarPropertiesChange);
    connect(cxCB_Zusatztext, &QCheckBox::toggled, this,
            &TF_MainConfig::cxCB_ZusatztextPropertiesChange);
    connect(cxB_ObjShortAdd, &QPushButton::clicked, this, &TF_MainConfig::cxB_ObjShortAddClick);
    connect(cxB_ObjShortDel, &QPushButton::clicked, this, &TF_MainConfig::cxB_ObjShortDelClick);
    connect(cxB_ObjShortUp, &QPushButton::clicked, this, &TF_MainConfig::cxB_ObjShortUpClick);
    connect(cxB_ObjShortDown, &QPushButton::clicked, this, &TF_MainConfig::cxB_ObjShortDownClick);
    connect(cxPC_EloPages, &QTabWidget::currentChanged, this, &TF_MainConfig::cxPC_EloPagesChange);
    connect(cxTE_ASURL, &QLineEdit::textChanged, this, &TF_MainConfig::cxTE_ASURLPropertiesChange);
    connect(cxTE_ASName, &QLineEdit::textChanged, this,
            &TF_MainConfig::cxTE_ASNamePropertiesChange);
}

// Filling the pages for the selected profile.

bool TF_MainConfig::LoginRunning() const {
    // The connection test disables its button until its result is applied.
    return !dxBarLB_IXConnect->isEnabledTo(this);
}

std::shared_ptr<IXMLProfileType> TF_MainConfig::ProfileOfNode(const pugi::xml_node& node) const {
    if (!FConfig || !node)
        return nullptr;
    const auto profiles = FConfig->profiles();
    for (std::int32_t i = 0; i < profiles->Count(); ++i)
        if (auto profile = profiles->profile(i); profile->Node() == node)
            return profile;
    return nullptr;
}

void TF_MainConfig::FillEloPages(const IXMLProfileType& profile) {
    const auto elo = profile.ELO();
    FillObjShort(profile);
    FillAdditions(*elo->Mask());
    FillAutomationServices(*elo);
    FillMaskPage(profile);
    // The target does not depend on the mask: the field never shows another
    // profile's folder, into which a typed digit would then be written.
    ShowDestinationObjId(TargetOf(*elo, -1));
}

void TF_MainConfig::FillObjShort(const IXMLProfileType& profile) {
    objShortGridProfile_ = profile.Node();
    cxGridObjShort->setRowCount(0);
    cxGridObjShort->SetEdited(false);
    const auto items = profile.ELO()->ObjShort();
    for (std::int32_t i = 0; i < items->Count(); ++i) {
        const auto item = items->index(i);
        const auto position = PositionOf(*item);
        if (!position || *position < 0 || *position >= kMaxObjShortRows)
            continue;
        // Items out of order never cut off a row already filled.
        cxGridObjShort->setRowCount(std::max(cxGridObjShort->rowCount(), *position + 1));
        cxGridObjShort->SetText(*position, 0, Q(item->Text()));
    }
}

void TF_MainConfig::FillAdditions(const IXMLMaskType& mask) {
    const QSignalBlocker quietComment(cxCB_Kommentar);
    const QSignalBlocker quietBody(cxCB_Zusatztext);
    cxCB_Kommentar->setChecked(IsYes(mask.commentAsStickyNote()));
    cxCB_Zusatztext->setChecked(IsYes(mask.BodyTextAsAdditionaltext()));
}

void TF_MainConfig::FillAutomationServices(const IXMLELOType& elo) {
    const QSignalBlocker quietUrl(cxTE_ASURL);
    const QSignalBlocker quietName(cxTE_ASName);
    cxTE_ASURL->setText(Q(elo.ASURL()));
    cxTE_ASName->setText(Q(elo.ASScript()));
}

void TF_MainConfig::FillMaskPage(const IXMLProfileType& profile) {
    // Until the profile's mask is found, the grid is nobody's: a reading
    // still under way for another profile is not shown.
    ++maskLinesRequest_;
    SetMaskGridOwner({});
    const auto position = ListedMaskOf(profile);
    {
        // The stored id stays; choosing would write it again. A mask the
        // last login did not list shows as none, never as another
        // profile's mask, which could then not be chosen for this one.
        const QSignalBlocker quiet(cxCB_Mask);
        cxCB_Mask->setCurrentIndex(position.value_or(-1));
    }
    if (!position) {
        cxG_Mask->setRowCount(0);
        return;
    }
    ReadMaskLines(profile, cxCB_Mask->itemText(*position), true);
}

std::optional<int> TF_MainConfig::ListedMaskOf(const IXMLProfileType& profile) const {
    std::int32_t maskId = 0;
    try {
        maskId = profile.ELO()->Mask()->value();
    } catch (const ConfigError&) {
        return std::nullopt;
    }
    const auto found = std::find_if(masks_.begin(), masks_.end(),
                                    [maskId](const TMaskEntry& m) { return m.MaskID == maskId; });
    if (found == masks_.end())
        return std::nullopt;
    const int position = static_cast<int>(found - masks_.begin());
    if (position >= cxCB_Mask->count() || cxCB_Mask->itemText(position) != Q(found->MaskName))
        return std::nullopt;
    return position;
}

void TF_MainConfig::StorePendingEdits() {
    StoreMaskLines();
    cxTS_ObjShortExit();
}

// The page "Maske".

void TF_MainConfig::cxCB_MaskPropertiesChange() {
    const auto profile = SelectedProfile();
    if (!profile || cxCB_Mask->currentIndex() < 0)
        return;
    const QString name = cxCB_Mask->currentText();
    // The chosen entry's own id: two masks may differ only in case.
    const auto chosen = static_cast<std::size_t>(cxCB_Mask->currentIndex());
    profile->ELO()->Mask()->SetValue(chosen < masks_.size() ? masks_[chosen].MaskID
                                                            : elo::FindMaskId(masks_, S(name)));
    ReadMaskLines(*profile, name, false);
}

void TF_MainConfig::ReadMaskLines(const IXMLProfileType& profile, const QString& maskName,
                                  bool withStoredItems) {
    cxG_Mask->setRowCount(0);
    SetMaskGridOwner({});
    const int request = ++maskLinesRequest_;
    const pugi::xml_node owner = profile.Node();
    RunOnSession<MaskLinesOutcome>(
        [mask = S(maskName)](TElo& elo) {
            MaskLinesOutcome outcome;
            elo.readMaskLines(mask, outcome.error);
            outcome.lines = elo.MaskLines;
            return outcome;
        },
        [this, request, owner, withStoredItems](MaskLinesOutcome outcome) {
            // Another mask or profile was chosen meanwhile.
            const auto profile = ProfileOfNode(owner);
            if (request != maskLinesRequest_ || !profile)
                return;
            if (!outcome.error.empty()) {
                Messages().Error(this, Q(outcome.error));
                return;
            }
            ShowMaskLines(outcome.lines);
            SetMaskGridOwner(owner);
            if (withStoredItems)
                ShowIndexItems(*profile->ELO()->Mask());
        });
}

void TF_MainConfig::SetMaskGridOwner(const pugi::xml_node& profile) {
    maskGridProfile_ = profile;
    cxG_Mask->SetEdited(false);
    // Lines that belong to no profile, or to another one, are never stored:
    // the grid shows them but takes no edits.
    cxG_Mask->setEnabled(static_cast<bool>(profile));
}

void TF_MainConfig::ShowMaskLines(const std::vector<std::string>& lines) {
    cxG_Mask->setRowCount(0);
    for (std::size_t position = 0; position < lines.size(); ++position) {
        if (lines[position].empty())
            continue;
        const int row = cxG_Mask->AppendRow();
        auto* line = new QTableWidgetItem(Q(lines[position]));
        line->setFlags(line->flags() & ~Qt::ItemIsEditable);
        line->setData(kLinePositionRole, static_cast<int>(position));
        cxG_Mask->setItem(row, 0, line);
    }
}

void TF_MainConfig::ShowIndexItems(const IXMLMaskType& mask) {
    const int field = cxG_Mask->FieldColumn();
    for (int row = 0; row < cxG_Mask->rowCount(); ++row)
        cxG_Mask->SetText(row, field, QString());
    for (std::int32_t i = 0; i < mask.Count(); ++i) {
        const auto item = mask.index(i);
        const auto position = PositionOf(*item);
        for (int row = 0; position && row < cxG_Mask->rowCount(); ++row)
            if (cxG_Mask->item(row, 0)->data(kLinePositionRole).toInt() == *position)
                cxG_Mask->SetText(row, field, Q(item->Text()));
    }
}

void TF_MainConfig::StoreMaskLines() {
    cxG_Mask->CommitOpenEditor();
    // Only the profile whose mask lines the grid shows.
    const auto profile = ProfileOfNode(maskGridProfile_);
    if (!profile || !cxG_Mask->Edited())
        return;
    cxG_Mask->SetEdited(false);
    StoreFieldRows(*cxG_Mask, *profile->ELO()->Mask(), [this](int row) {
        return cxG_Mask->item(row, 0)->data(kLinePositionRole).toInt();
    });
}

// The page "Zusatz".

void TF_MainConfig::ShowDestinationObjId(std::int32_t id) {
    cxBE_DestinationObjId->SetTextQuietly(ObjIdText(id));
    ShowDestinationPath(id);
}

void TF_MainConfig::cxBE_DestinationObjIdPropertiesChange() {
    const auto profile = SelectedProfile();
    if (!profile)
        return;
    const auto elo = profile->ELO();
    QLineEdit* edit = cxBE_DestinationObjId->Edit();
    const QString typed = edit->text();
    std::int32_t id = -1;
    try {
        id = ExtractNumber(S(typed));
    } catch (const std::out_of_range&) {
        id = TargetOf(*elo, -1); // too many digits: the stored id stays
    }
    const QString shown = ObjIdText(id);
    if (shown != typed) {
        const int cursor = DigitsIn(typed.left(edit->cursorPosition()));
        cxBE_DestinationObjId->SetTextQuietly(shown);
        edit->setCursorPosition(std::min(cursor, static_cast<int>(shown.size())));
    }
    elo->SetDestinationObjId(id);
    ShowDestinationPath(id);
}

void TF_MainConfig::ShowDestinationPath(std::int32_t id) {
    pathWanted_ = id;
    if (id <= 0) {
        cxL_DestinationPath->clear();
        return;
    }
    // One lookup at a time; the one running starts the latest wanted.
    if (pathLookupRunning_)
        return;
    pathLookupRunning_ = true;
    RunOnSession<PathOutcome>(
        [id](TElo& elo) {
            PathOutcome outcome;
            outcome.loggedIn = elo.Connected();
            if (!outcome.loggedIn)
                return outcome;
            outcome.entry = elo.ReadEntry(id, outcome.error);
            if (outcome.entry) {
                std::string ignored;
                outcome.path = elo.ReadEntryPath(id, ignored);
            }
            return outcome;
        },
        [this, id](PathOutcome outcome) {
            pathLookupRunning_ = false;
            if (pathWanted_ != id) {
                ShowDestinationPath(pathWanted_);
                return;
            }
            cxL_DestinationPath->setText(PathText(outcome));
        });
}

void TF_MainConfig::cxBE_DestinationObjIdPropertiesButtonClick() {
    const auto profile = SelectedProfile();
    if (!profile)
        return;
    const auto elo = profile->ELO();
    if (const auto id = ChooseEloFolder(TargetOf(*elo, 0)); id && *id > 0) {
        elo->SetDestinationObjId(*id);
        ShowDestinationObjId(*id);
    }
    raise();
    activateWindow();
}

void TF_MainConfig::cxCB_KommentarPropertiesChange() {
    if (const auto profile = SelectedProfile())
        profile->ELO()->Mask()->SetCommentAsStickyNote(YesNo(cxCB_Kommentar->isChecked()));
}

void TF_MainConfig::cxCB_ZusatztextPropertiesChange() {
    if (const auto profile = SelectedProfile())
        profile->ELO()->Mask()->SetBodyTextAsAdditionaltext(YesNo(cxCB_Zusatztext->isChecked()));
}

// The page "Kurzbezeichnung": the buttons change only the grid; it is stored
// when the page is left.

void TF_MainConfig::cxB_ObjShortAddClick() {
    if (!SelectedProfile())
        return;
    cxGridObjShort->AppendRow();
    cxGridObjShort->SetEdited(true);
}

void TF_MainConfig::cxB_ObjShortDelClick() {
    const int current = cxGridObjShort->currentRow();
    const QItemSelectionModel* selection = cxGridObjShort->selectionModel();
    if (!SelectedProfile() || current < 0 || !selection->isRowSelected(current))
        return;
    QList<QModelIndex> rows = selection->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    for (const QModelIndex& row : rows)
        cxGridObjShort->removeRow(row.row());
    cxGridObjShort->SetEdited(true);
}

void TF_MainConfig::cxB_ObjShortUpClick() {
    MoveObjShortRow(-1);
}

void TF_MainConfig::cxB_ObjShortDownClick() {
    MoveObjShortRow(1);
}

void TF_MainConfig::MoveObjShortRow(int step) {
    const int row = cxGridObjShort->currentRow();
    const int other = row + step;
    if (!SelectedProfile() || row < 0 || other < 0 || other >= cxGridObjShort->rowCount())
        return;
    cxGridObjShort->CommitOpenEditor();
    const QString moving = cxGridObjShort->Text(row, 0);
    cxGridObjShort->SetText(row, 0, cxGridObjShort->Text(other, 0));
    cxGridObjShort->SetText(other, 0, moving);
    cxGridObjShort->SetEdited(true);
    cxGridObjShort->setCurrentCell(other, 0);
}

void TF_MainConfig::cxPC_EloPagesChange() {
    if (shownEloPage_ == cxTS_ObjShort)
        cxTS_ObjShortExit();
    shownEloPage_ = cxPC_EloPages->currentWidget();
}

void TF_MainConfig::cxTS_ObjShortExit() {
    cxGridObjShort->CommitOpenEditor();
    const auto profile = ProfileOfNode(objShortGridProfile_);
    if (!profile || !cxGridObjShort->Edited())
        return;
    cxGridObjShort->SetEdited(false);
    StoreFieldRows(*cxGridObjShort, *profile->ELO()->ObjShort(), [](int row) { return row; });
}

// The page "Automation Services".

void TF_MainConfig::cxTE_ASURLPropertiesChange() {
    if (const auto profile = SelectedProfile())
        profile->ELO()->SetASURL(S(cxTE_ASURL->text()));
}

void TF_MainConfig::cxTE_ASNamePropertiesChange() {
    if (const auto profile = SelectedProfile())
        profile->ELO()->SetASScript(S(cxTE_ASName->text()));
}

} // namespace qv
