#pragma once
// A grid of rows whose last column names a field: it is edited in an editable
// combo box with a fixed list of choices, and free text is allowed. The
// columns fill the grid's width; "<keine Daten>" shows while it has no rows.
// An editor opens with the cell's text selected, so that typing on a filled
// cell replaces its text, as in a list box.

#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <vector>

namespace qv {

// The editor of a field cell. Tab in its open list takes the highlighted
// entry.
class FieldBox : public QComboBox {
    Q_OBJECT
public:
    FieldBox(const QStringList& choices, QWidget* parent);
    void hidePopup() override;
    // Shows the cell's `text`; the first time (the editor opens) selected, so
    // that what is typed replaces it.
    void ShowText(const QString& text);

signals:
    // The drop-down list closed (its choice follows on the same turn).
    void DropDownClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shown_ = false;
};

class FieldGrid : public QTableWidget {
    Q_OBJECT
public:
    // `widths`: the columns' widths before they are fitted to the grid.
    FieldGrid(const QString& objectName, const QStringList& headers, const std::vector<int>& widths,
              const QStringList& choices, QWidget* parent);

    static QString EmptyText() { return QStringLiteral("<keine Daten>"); }
    int FieldColumn() const { return columnCount() - 1; }

    // A cell's text; empty for a cell without item.
    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    // Appends a row with empty cells; its index.
    int AppendRow();
    // Writes the text of an open field editor into its cell.
    void CommitOpenEditor();
    // The open field editor, if any.
    FieldBox* OpenEditor() const { return editor_; }
    // Whether the user changed a field since the grid was filled or stored
    // (row operations of the page set it too).
    bool Edited() const { return edited_; }
    // Marks the grid edited (Changed follows) or, once stored, not edited.
    void SetEdited(bool edited);

signals:
    // The drop-down of a field editor closed; the choice is in the cell.
    void DropDownClosed();
    // A field or a row changed: the grid holds an edit its profile does not
    // have yet.
    void Changed();

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class FieldDelegate;
    void EditorOpened(FieldBox* editor);

    QPointer<FieldBox> editor_;
    bool edited_ = false;
};

} // namespace qv
