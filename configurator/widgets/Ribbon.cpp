/*
 * Builds a ribbon: a tab bar whose index selects a page of a stacked widget, where each page is a
 * RibbonTab in a sideways scrolling area and holds RibbonGroups side by side. A group lays out
 * controls in columns. A large button fills a column of its own. Small items stack up to three per
 * column, each in a row with an optional caption label, and ContinueRow adds controls to the row
 * last added. A help button sits at the right of the tab bar.
 */
#include "configurator/widgets/Ribbon.h"

#include "configurator/Images.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace qv {

namespace {

// Example: five items added without flags give a column of three and a column of two.
constexpr int kRowsPerColumn = 3;

QFrame* Separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 3, 4, 1);
    outer->setSpacing(1);
    columns_ = new QHBoxLayout;
    columns_->setSpacing(6);
    outer->addLayout(columns_, 1);
    auto* title = new QLabel(caption, this);
    title->setAlignment(Qt::AlignHCenter);
    title->setEnabled(false); // the muted colour of a group caption
    outer->addWidget(title);
}

QVBoxLayout* RibbonGroup::NewColumn(bool separator) {
    // A separator is drawn between columns and never before the first, since columns_ is empty
    // then.
    if (separator && columns_->count() > 0)
        columns_->addWidget(Separator(this));
    column_ = new QVBoxLayout;
    column_->setSpacing(2);
    column_->setAlignment(Qt::AlignTop);
    columns_->addLayout(column_);
    // Resetting lastRow_ keeps ContinueRow from adding to a row of an earlier column.
    rows_ = 0;
    lastRow_ = nullptr;
    return column_;
}

QToolButton* RibbonGroup::AddLargeButton(const QString& objectName, const QString& caption,
                                         const QString& hint, const QIcon& icon, bool newGroup) {
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(44);
    NewColumn(newGroup)->addWidget(button);
    // lastRow_ is also null after NewColumn, so a ContinueRow right after a large button starts a
    // row of its own.
    column_ = nullptr; // small items start a column of their own after it
    return button;
}

void RibbonGroup::AddItem(QWidget* item, const QString& caption, const QString& hint,
                          bool newColumn, bool newGroup) {
    // newGroup also draws a separator before the new column; newColumn alone starts one without a
    // separator.
    if (!column_ || newColumn || newGroup || rows_ == kRowsPerColumn)
        NewColumn(newGroup);
    item->setToolTip(hint);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    if (!caption.isEmpty()) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(item);
        row->addWidget(label);
    }
    row->addWidget(item);
    // The stretch stays the row's last item, and ContinueRow inserts before it, so the controls
    // stay packed to the left.
    row->addStretch(1);
    column_->addLayout(row);
    lastRow_ = row;
    ++rows_;
}

void RibbonGroup::ContinueRow(QWidget* item, const QString& hint) {
    item->setToolTip(hint);
    // With no row yet in this column, the item becomes a row of its own.
    if (!lastRow_) {
        AddItem(item, {}, hint);
        return;
    }
    lastRow_->insertWidget(lastRow_->count() - 1, item);
}

RibbonTab::RibbonTab(QWidget* parent) : QWidget(parent), groups_(new QHBoxLayout(this)) {
    groups_->setContentsMargins(2, 2, 2, 2);
    groups_->setSpacing(3);
    // Groups are inserted before this stretch, so they pack to the left in the order they are
    // added.
    groups_->addStretch(1);
}

RibbonGroup* RibbonTab::AddGroup(const QString& caption) {
    auto* group = new RibbonGroup(caption, this);
    groups_->insertWidget(groups_->count() - 1, group);
    return group;
}

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent), tabs_(new QTabBar(this)), pages_(new QStackedWidget(this)),
      help_(new QToolButton(this)) {
    setFixedHeight(kHeight);
    help_->setObjectName(QStringLiteral("dxRibbonHelpButton"));
    help_->setIcon(PictureIcon(Picture::Help));
    help_->setToolTip(QStringLiteral("Hilfe"));
    help_->setAutoRaise(true);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 2, 0);
    top->addWidget(tabs_);
    top->addStretch(1);
    top->addWidget(help_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(pages_, 1);
    tabs_->setDrawBase(false);
    // A tab's index names its page, because AddTab adds the tab and its page together in the same
    // order.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
}

RibbonTab* Ribbon::AddTab(const QString& objectName, const QString& caption) {
    // A window narrower than a tab's groups scrolls them sideways instead of
    // growing.
    auto* scroll = new QScrollArea(pages_);
    scroll->setFrameShape(QFrame::NoFrame);
    // The tab is stretched to the viewport when the viewport is wider; otherwise the horizontal
    // scroll bar appears.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes to the groups' controls, not to the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* tab = new RibbonTab(scroll);
    tab->setObjectName(objectName);
    scroll->setWidget(tab);
    pages_->addWidget(scroll);
    // The page is added before its tab, so the index the tab bar reports when a tab arrives
    // already names a page.
    tabs_->addTab(caption);
    return tab;
}

} // namespace qv
