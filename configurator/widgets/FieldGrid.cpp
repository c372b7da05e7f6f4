/*
 * A table whose last column is edited by FieldDelegate through a FieldBox, an editable combo box.
 * The delegate reports each editor it creates to the grid. The grid keeps the open editor in
 * editor_ until closeEditor, so CommitOpenEditor and a choice from the drop-down can be written
 * into the cell. setModelData writes a text only when it differs from the cell's text, and then
 * marks the grid edited, which emits Changed.
 */
#include "configurator/widgets/FieldGrid.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <utility>

namespace qv {

FieldBox::FieldBox(const QStringList& choices, QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typed text stays as typed: no completion, no new entries.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setFrame(false);
    addItems(choices);
    // The filter sees keys in the open list before the list acts on them, so Tab can be handled in
    // eventFilter.
    view()->installEventFilter(this);
}

void FieldBox::ShowText(const QString& text) {
    // A text that is not a choice gives index -1 and clears the current entry; setEditText then
    // shows it as free text. For example, "Nm" with no such choice shows as "Nm".
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    setEditText(text);
    // The view selects the text of a line edit it opens, but a combo box is
    // the editor here: typing would append to the cell's text.
    if (!std::exchange(shown_, true))
        lineEdit()->selectAll();
}

void FieldBox::hidePopup() {
    QComboBox::hidePopup();
    // Emitted after the base class has closed the list, also when the Tab filter below closes it.
    emit DropDownClosed();
}

bool FieldBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Tab takes the highlighted row as current and puts its text into the edit. Without a
        // highlighted row, the list just closes. Returning true keeps the view from moving on.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            const QModelIndex highlighted = view()->currentIndex();
            if (highlighted.isValid()) {
                setCurrentIndex(highlighted.row());
                setEditText(itemText(highlighted.row()));
            }
            hidePopup();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// Opens a FieldBox on the field column.
class FieldDelegate : public QStyledItemDelegate {
public:
    FieldDelegate(QStringList choices, FieldGrid* grid)
        : QStyledItemDelegate(grid), choices_(std::move(choices)), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* editor = new FieldBox(choices_, parent);
        grid_->EditorOpened(editor);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<FieldBox*>(editor)->ShowText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const QString text = static_cast<FieldBox*>(editor)->currentText();
        // An unchanged text writes nothing, so opening and leaving a cell does not mark the grid
        // edited.
        if (text == index.data(Qt::EditRole).toString())
            return;
        model->setData(index, text, Qt::EditRole);
        // SetEdited(true) emits Changed.
        grid_->SetEdited(true);
    }

private:
    QStringList choices_;
    FieldGrid* grid_;
};

FieldGrid::FieldGrid(const QString& objectName, const QStringList& headers,
                     const std::vector<int>& widths, const QStringList& choices, QWidget* parent)
    : QTableWidget(0, static_cast<int>(headers.size()), parent) {
    setObjectName(objectName);
    setHorizontalHeaderLabels(headers);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // AnyKeyPressed opens the editor on the first typed key; as ShowText selects the cell's text,
    // that key replaces it.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the grid (its cells wrap round and would keep the focus);
    // the arrow keys move between the cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    // The last section takes the width the given widths leave over.
    header->setStretchLastSection(true);
    for (int column = 0; column < static_cast<int>(widths.size()); ++column)
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    // The delegate is parented to the grid, and FieldColumn() is the last of the header columns.
    setItemDelegateForColumn(FieldColumn(), new FieldDelegate(choices, this));
}

QString FieldGrid::Text(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void FieldGrid::SetText(int row, int column, const QString& text) {
    // A missing item is created, so a cell can be filled before any item exists.
    if (QTableWidgetItem* cell = item(row, column))
        cell->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

int FieldGrid::AppendRow() {
    const int row = rowCount();
    insertRow(row);
    // Only the field cell gets an item; the other cells stay without one, and Text returns an
    // empty string for them.
    SetText(row, FieldColumn(), QString());
    return row;
}

// Setting it false is silent; Changed comes only with true.
void FieldGrid::SetEdited(bool edited) {
    edited_ = edited;
    if (edited)
        emit Changed();
}

void FieldGrid::CommitOpenEditor() {
    // commitData goes through the delegate's setModelData, so an unchanged text still leaves the
    // grid unedited.
    if (editor_)
        commitData(editor_);
}

void FieldGrid::EditorOpened(FieldBox* editor) {
    editor_ = editor;
    // The list's choice reaches the editor after the list is hidden: the
    // cell takes it on the next turn.
    connect(editor, &FieldBox::DropDownClosed, this, [this, editor = QPointer(editor)] {
        QTimer::singleShot(0, this, [this, editor] {
            // Skipped when the editor is gone, was closed, or a newer editor is open.
            if (!editor || editor != editor_)
                return;
            commitData(editor);
            emit DropDownClosed();
        });
    });
}

// Cleared here, so CommitOpenEditor and a pending drop-down commit leave a closed editor alone.
void FieldGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // A closed editor lives on until it is deleted, but is no longer open.
    if (editor == editor_)
        editor_ = nullptr;
    QTableWidget::closeEditor(editor, hint);
}

void FieldGrid::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    // The placeholder is drawn on the viewport after the table's own painting, 8 pixels below its
    // top, and only while there are no rows.
    if (rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     EmptyText());
}

} // namespace qv
