/*
 * Presents a modal tree dialog for picking a folder from the archive tree held in tree_, and wraps
 * the platform folder dialog for local folders. exec runs FormShow, which clears the view, opens
 * the tree's session and pre-selects the stored path. Every later view change goes through
 * SyncTree, which adds an item for each node the tree gained and copies expansion and selection
 * onto the items. The view's expand, collapse and selection signals reach tree_ only while
 * syncing_ is false, so SyncTree's own changes do not loop back. SelectDirectory prepares a
 * QFileDialog and hands it to a runner that FolderDialogOverride can swap out.
 */
#include "configurator/U_DvArcSelect.h"

#include "configurator/MessagePresenter.h"
#include "configurator/WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr int kClientWidth = 443;
constexpr int kClientHeight = 542;
constexpr int kBottomHeight = 38;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// Buttons at left 280 and 361, top 6 of the bottom strip of a 443 wide dialog.
constexpr int kButtonTop = 6;
// Space between the two buttons: 361 − 280 − 75 = 6 pixels.
constexpr int kButtonGap = 361 - 280 - kButtonWidth;
// Margin right of the second button: 443 − 361 − 75 = 7 pixels. The stretch added before the
// buttons pushes them against this margin.
constexpr int kButtonRight = kClientWidth - 361 - kButtonWidth;

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    return button;
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TF_DvArchive::TF_DvArchive(DvBackendFactory factory, QWidget* parent)
    : QDialog(parent), tree_(std::move(factory)) {
    setObjectName(QStringLiteral("F_DvArchive"));
    setWindowTitle(QStringLiteral("David Ordner auswählen..."));
    FitDialog(*this, QSize(kClientWidth, kClientHeight));
    // A copy of the palette with a white window role; setAutoFillBackground makes the dialog
    // actually paint it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    TV_Struc = new QTreeWidget(this);
    TV_Struc->setObjectName(QStringLiteral("TV_Struc"));
    TV_Struc->setHeaderHidden(true);
    TV_Struc->setColumnCount(1);

    P_Bottom = new QWidget(this);
    P_Bottom->setObjectName(QStringLiteral("P_Bottom"));
    P_Bottom->setFixedHeight(kBottomHeight);
    cxButton1 = MakeButton("cxButton1", QStringLiteral("OK"), P_Bottom);
    // OK is the default button, so Enter confirms through cxButton1Click.
    cxButton1->setDefault(true);
    cxButton2 = MakeButton("cxButton2", QStringLiteral("Abbrechen"), P_Bottom);
    auto* buttons = new QHBoxLayout(P_Bottom);
    // The bottom margin, 38 − 6 − 25 = 7, keeps the strip exactly kBottomHeight tall with the
    // buttons 6 pixels below its top.
    buttons->setContentsMargins(0, kButtonTop, kButtonRight,
                                kBottomHeight - kButtonTop - kButtonHeight);
    buttons->setSpacing(kButtonGap);
    buttons->addStretch();
    buttons->addWidget(cxButton1, 0, Qt::AlignTop);
    buttons->addWidget(cxButton2, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TV_Struc);
    layout->addWidget(P_Bottom);

    connect(TV_Struc, &QTreeWidget::itemExpanded, this, &TF_DvArchive::TV_StrucExpanding);
    connect(TV_Struc, &QTreeWidget::itemCollapsed, this, &TF_DvArchive::TV_StrucCollapsed);
    // The lambda drops the signal's second argument, the previous item, which TV_StrucChange does
    // not take.
    connect(TV_Struc, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TV_StrucChange(current); });
    connect(cxButton1, &QPushButton::clicked, this, &TF_DvArchive::cxButton1Click);
    // Cancel rejects without calling tree_.Confirm, which only OK does.
    connect(cxButton2, &QPushButton::clicked, this, &QDialog::reject);
}

// FormDestroy: the tree closes the session.
TF_DvArchive::~TF_DvArchive() = default;

int TF_DvArchive::exec() {
    // When FormShow fails, the dialog is never shown and the caller gets Rejected, as for Cancel.
    if (!FormShow())
        return Rejected;
    return QDialog::exec();
}

bool TF_DvArchive::FormShow() {
    // items_ must be emptied together with the view, since its pointers die with clear(). SyncTree
    // then rebuilds from node 0. syncing_ keeps any signals from the clearing away from tree_.
    syncing_ = true;
    TV_Struc->clear();
    items_.clear();
    syncing_ = false;
    std::string err;
    if (!tree_.Open(err)) {
        // Errors go to the parent widget, since the dialog itself is not on screen yet.
        Messages().Error(parentWidget(), FromUtf8(err));
        return false;
    }
    // A failed pre-selection is not fatal: the tree built so far is synced and shown, and the
    // error is reported afterwards.
    const bool walked = tree_.PreSelect(err);
    SyncTree();
    if (QTreeWidgetItem* current = TV_Struc->currentItem())
        TV_Struc->scrollToItem(current);
    if (!walked)
        Messages().Error(parentWidget(), FromUtf8(err));
    return true;
}

void TF_DvArchive::TV_StrucExpanding(QTreeWidgetItem* item) {
    if (syncing_ || !item)
        return;
    std::string err;
    // Expand may add nodes. SyncTree gives them items before any error is shown.
    const auto result = tree_.Expand(NodeOf(item), err);
    SyncTree();
    if (result == TDvArchiveTree::ExpandResult::Failed)
        Messages().Error(this, FromUtf8(err));
}

void TF_DvArchive::TV_StrucCollapsed(QTreeWidgetItem* item) {
    if (!syncing_ && item)
        tree_.Collapse(NodeOf(item));
}

void TF_DvArchive::TV_StrucChange(QTreeWidgetItem* current) {
    if (!syncing_ && current)
        tree_.Select(NodeOf(current));
}

void TF_DvArchive::cxButton1Click() {
    tree_.Confirm();
    accept();
}

void TF_DvArchive::SyncTree() {
    syncing_ = true;
    // Nodes are only appended, so those numbered from items_.size() up are the new ones.
    // items_.at(*node.parent) needs every parent to have a lower number than its children, else it
    // throws.
    for (auto id = items_.size(); id < tree_.Size(); ++id) {
        const auto& node = tree_.At(id);
        auto* item = node.parent ? new QTreeWidgetItem(items_.at(*node.parent))
                                 : new QTreeWidgetItem(TV_Struc);
        item->setText(0, FromUtf8(node.Caption));
        // The node number rides in UserRole, so NodeOf can map an item back to its node.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(id));
        items_.push_back(item);
    }
    // Every item, old and new, gets its indicator and expansion again, since Expand or Collapse
    // may change nodes that already have items. With syncing_ set, setExpanded does not re-enter
    // the handlers.
    for (std::size_t id = 0; id < items_.size(); ++id) {
        const auto& node = tree_.At(id);
        items_[id]->setChildIndicatorPolicy(node.hasChildren ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicator);
        items_[id]->setExpanded(node.expanded);
    }
    if (const auto selected = tree_.Selected())
        TV_Struc->setCurrentItem(items_.at(*selected));
    syncing_ = false;
}

TDvArchiveTree::NodeId TF_DvArchive::NodeOf(const QTreeWidgetItem* item) const {
    // Reads back the number SyncTree stored in UserRole.
    return static_cast<TDvArchiveTree::NodeId>(item->data(0, Qt::UserRole).toULongLong());
}

namespace {

std::optional<QString> RunFolderDialog(QFileDialog& dialog) {
    // A cancel, or an accept with nothing selected, gives no folder.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

FolderDialogRunner& CurrentRunner() {
    // A function-local static: every SelectDirectory call reads this one runner, which
    // FolderDialogOverride replaces in place.
    static FolderDialogRunner runner = RunFolderDialog;
    return runner;
}

} // namespace

bool SelectDirectory(const QString& Caption, const QString& Root, QString& Directory,
                     [[maybe_unused]] bool EditBox, bool ShowFiles, bool AllowCreateDirs) {
    // Qt's folder dialog always has the name field that EditBox asks for.
    if (!QFileInfo(Directory).isDir())
        Directory.clear();
    // The dialog opens on Directory when it passed the check above, else on Root. For example, a
    // Directory naming a deleted folder opens on Root.
    QFileDialog dialog(QApplication::activeWindow(), Caption,
                       Directory.isEmpty() ? Root : Directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ShowDirsOnly, !ShowFiles);
    // A read-only dialog offers no button for a new folder.
    dialog.setOption(QFileDialog::ReadOnly, !AllowCreateDirs);
    // Root, when given, is the only sidebar entry.
    if (!Root.isEmpty())
        dialog.setSidebarUrls({QUrl::fromLocalFile(Root)});
    dialog.setWindowModality(Qt::ApplicationModal);
    const auto chosen = CurrentRunner()(dialog);
    if (!chosen || chosen->isEmpty())
        return false;
    // A confirmed folder is stored with the platform's separators, for example backslashes on
    // Windows.
    Directory = QDir::toNativeSeparators(*chosen);
    return true;
}

// std::exchange installs the new runner and keeps the old one, so overrides nest: each destructor
// restores what its own constructor replaced.
FolderDialogOverride::FolderDialogOverride(FolderDialogRunner runner)
    : previous_(std::exchange(CurrentRunner(), std::move(runner))) {}

FolderDialogOverride::~FolderDialogOverride() {
    CurrentRunner() = std::move(previous_);
}

} // namespace qv
