/*
 * Edits the short-name items of one profile in a single-column FieldGrid, with buttons to add,
 * delete and move rows. Fill records the profile's element in objShortGridProfile_ and puts each
 * item into the row its position names. The buttons only change the grid and mark it edited.
 * cxTS_ObjShortExit writes the rows back through gridProfile_, which looks the profile up again by
 * that element, so a profile deleted in the meantime is not written to.
 */
#include "configurator/ObjShortPage.h"

#include "configurator/FieldRows.h"
#include "configurator/Images.h"
#include "configurator/ProfileList.h"
#include "configurator/QtText.h"
#include "configurator/widgets/FieldGrid.h"

#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace qv {

namespace {

// A short name of more items than this is not a template someone wrote: a
// position beyond it is skipped rather than filling the grid with empty rows.
constexpr int kMaxObjShortRows = 1000;

// The fixed 95 by 25 size gives the four buttons one width in their column.
QPushButton* NewObjShortButton(const char* name, const QString& caption, Picture picture,
                               QWidget* parent) {
    auto* button = new QPushButton(PictureIcon(picture), caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(95, 25);
    // The picture at the right of the caption.
    button->setLayoutDirection(Qt::RightToLeft);
    return button;
}

} // namespace

ObjShortPage::ObjShortPage(const QStringList& choices, const ProfileList& profiles,
                           SettingBindings<IXMLProfileType>::EditNotice edited, QWidget* parent)
    : QWidget(parent), profiles_(profiles),
      gridProfile_([this] { return profiles_.OfNode(objShortGridProfile_); }, edited) {
    setObjectName(QStringLiteral("cxTS_ObjShort"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Elemente"), this), 0, 0);
    cxGridObjShort = new FieldGrid(QStringLiteral("cxGridObjShort"), {QStringLiteral("Feld")},
                                   {131}, choices, this);
    cxGridObjShort->setFixedWidth(237);
    layout->addWidget(cxGridObjShort, 1, 0);
    auto* buttons = new QVBoxLayout;
    cxB_ObjShortAdd =
        NewObjShortButton("cxB_ObjShortAdd", QStringLiteral("Einfügen "), Picture::Add, this);
    cxB_ObjShortDel =
        NewObjShortButton("cxB_ObjShortDel", QStringLiteral("Löschen  "), Picture::Remove, this);
    cxB_ObjShortUp =
        NewObjShortButton("cxB_ObjShortUp", QStringLiteral("Move Up    "), Picture::Up, this);
    cxB_ObjShortDown =
        NewObjShortButton("cxB_ObjShortDown", QStringLiteral("Move Down"), Picture::Down, this);
    for (QPushButton* button : {cxB_ObjShortAdd, cxB_ObjShortDel, cxB_ObjShortUp, cxB_ObjShortDown})
        buttons->addWidget(button);
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 1);
    layout->setColumnStretch(2, 1);

    connect(cxB_ObjShortAdd, &QPushButton::clicked, this, &ObjShortPage::cxB_ObjShortAddClick);
    connect(cxB_ObjShortDel, &QPushButton::clicked, this, &ObjShortPage::cxB_ObjShortDelClick);
    connect(cxB_ObjShortUp, &QPushButton::clicked, this, &ObjShortPage::cxB_ObjShortUpClick);
    connect(cxB_ObjShortDown, &QPushButton::clicked, this, &ObjShortPage::cxB_ObjShortDownClick);
    // An edit not stored yet is an edit all the same: saving stores it.
    connect(cxGridObjShort, &FieldGrid::Changed, this, [edited = std::move(edited)] {
        if (edited)
            edited();
    });
}

void ObjShortPage::Fill(const IXMLProfileType& profile) {
    objShortGridProfile_ = profile.Node();
    // Clearing the rows and the edited flag first means a refill drops whatever the previous
    // profile left in the grid.
    cxGridObjShort->setRowCount(0);
    cxGridObjShort->SetEdited(false);
    const auto items = profile.ELO()->ObjShort();
    for (std::int32_t i = 0; i < items->Count(); ++i) {
        const auto item = items->index(i);
        const auto position = PositionOf(*item);
        // Items with no position, or a position below 0 or at 1000 or above, are skipped. For
        // example, items at positions 2 and then 0 give three rows, and row 1 stays empty.
        if (!position || *position < 0 || *position >= kMaxObjShortRows)
            continue;
        // Items out of order never cut off a row already filled.
        cxGridObjShort->setRowCount(std::max(cxGridObjShort->rowCount(), *position + 1));
        cxGridObjShort->SetText(*position, 0, Q(item->Text()));
    }
}

void ObjShortPage::ShowNoProfile() {
    objShortGridProfile_ = {};
}

void ObjShortPage::cxB_ObjShortAddClick() {
    // With no profile selected the grid belongs to none, so the button does nothing.
    if (!profiles_.Selected())
        return;
    cxGridObjShort->AppendRow();
    cxGridObjShort->SetEdited(true);
}

void ObjShortPage::cxB_ObjShortDelClick() {
    const int current = cxGridObjShort->currentRow();
    const QItemSelectionModel* selection = cxGridObjShort->selectionModel();
    // It acts only when the current row is itself selected; it then removes every selected row,
    // not just the current one.
    if (!profiles_.Selected() || current < 0 || !selection->isRowSelected(current))
        return;
    QList<QModelIndex> rows = selection->selectedRows();
    // Removing from the highest row down keeps the lower row numbers valid; for example, rows 1
    // and 3 are removed as 3, then 1.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() > b.row(); });
    for (const QModelIndex& row : rows)
        cxGridObjShort->removeRow(row.row());
    cxGridObjShort->SetEdited(true);
}

void ObjShortPage::cxB_ObjShortUpClick() {
    MoveObjShortRow(-1);
}

void ObjShortPage::cxB_ObjShortDownClick() {
    MoveObjShortRow(1);
}

void ObjShortPage::MoveObjShortRow(int step) {
    const int row = cxGridObjShort->currentRow();
    const int other = row + step;
    // Up on the first row or down on the last leaves the grid as it is.
    if (!profiles_.Selected() || row < 0 || other < 0 || other >= cxGridObjShort->rowCount())
        return;
    // Committing first makes the swap carry the text being typed, not the text from before the
    // editor opened.
    cxGridObjShort->CommitOpenEditor();
    const QString moving = cxGridObjShort->Text(row, 0);
    cxGridObjShort->SetText(row, 0, cxGridObjShort->Text(other, 0));
    cxGridObjShort->SetText(other, 0, moving);
    cxGridObjShort->SetEdited(true);
    // The current cell follows the moved text, so repeated clicks keep moving the same item.
    cxGridObjShort->setCurrentCell(other, 0);
}

void ObjShortPage::cxTS_ObjShortExit() {
    cxGridObjShort->CommitOpenEditor();
    // Nothing is written when the grid is unedited or its profile no longer exists in the
    // document. The flag is cleared before the write, so leaving the page again does not store the
    // rows twice.
    if (!cxGridObjShort->Edited() || !profiles_.OfNode(objShortGridProfile_))
        return;
    cxGridObjShort->SetEdited(false);
    gridProfile_.Write([this](IXMLProfileType& profile) {
        // Each grid row is stored at the item position equal to its row number.
        StoreFieldRows(*cxGridObjShort, *profile.ELO()->ObjShort(), [](int row) { return row; });
    });
}

} // namespace qv
