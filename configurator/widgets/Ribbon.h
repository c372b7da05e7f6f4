#pragma once
// A compact ribbon: a row of tabs, each a row of captioned groups; a group
// holds large buttons (image above caption) and columns of small items (a
// caption beside an edit, a check box, a small button). A help button sits at
// the right end of the tab row. Sizes follow the classic Office ribbon.

#include <QFrame>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class QTabBar;
class QStackedWidget;

namespace qv {

class RibbonGroup : public QFrame {
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent);

    // A large button in a column of its own; `newGroup` draws a separator
    // before it.
    QToolButton* AddLargeButton(const QString& objectName, const QString& caption,
                                const QString& hint, const QIcon& icon, bool newGroup = false);
    // A small item with its caption at the left, in the current column (three
    // rows to a column); `newColumn` starts a new column, `newGroup` a new
    // column after a separator. An empty caption puts the item alone.
    void AddItem(QWidget* item, const QString& caption, const QString& hint, bool newColumn = false,
                 bool newGroup = false);
    // An item placed to the right of the last one in its row.
    void ContinueRow(QWidget* item, const QString& hint);

private:
    QVBoxLayout* NewColumn(bool separator);
    QHBoxLayout* columns_;
    QVBoxLayout* column_ = nullptr;
    QHBoxLayout* lastRow_ = nullptr;
    int rows_ = 0;
};

class RibbonTab : public QWidget {
    Q_OBJECT
public:
    explicit RibbonTab(QWidget* parent);
    RibbonGroup* AddGroup(const QString& caption);

private:
    QHBoxLayout* groups_;
};

class Ribbon : public QWidget {
    Q_OBJECT
public:
    // The height of the whole ribbon, tabs included.
    static constexpr int kHeight = 129;

    explicit Ribbon(QWidget* parent);
    RibbonTab* AddTab(const QString& objectName, const QString& caption);
    QToolButton* HelpButton() const { return help_; }
    QTabBar* Tabs() const { return tabs_; }

private:
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QToolButton* help_;
};

} // namespace qv
