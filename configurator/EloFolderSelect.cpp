/*
 * Lets the user pick an ELO folder: `tree_` holds the nodes, and `items_` mirrors them, one widget
 * item per node id. Open, pre-select and first-time expands run through `jobs_` on a worker. Their
 * results reach the widget only through `SyncTree`, which sets `syncing_` so that the signals its
 * own changes raise are not fed back into `tree_`. While any job runs, the event filter holds back
 * input that would change the tree.
 */
#include "configurator/EloFolderSelect.h"

#include "configurator/MessagePresenter.h"
#include "configurator/QtText.h"
#include "configurator/WindowPlacement.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

using NodeId = TEloFolderTree::NodeId;

// What a load on the worker thread brings back.
struct LoadOutcome {
    bool ok = true;
    std::string error;
};

// Input that would change the tree while a load runs; Escape and Tab still
// leave it.
bool ChangesTheTree(const QEvent& event) {
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<const QKeyEvent&>(event).key();
        // Escape and Tab pass so the user can still cancel or move the focus during a load.
        return key != Qt::Key_Escape && key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

} // namespace

TF_EloFolderSelect::TF_EloFolderSelect(EloFolderSource& source, QWidget* parent)
    : QDialog(parent), tree_(source) {
    setObjectName(QStringLiteral("TF_EloFolderSelect"));
    setWindowTitle(QStringLiteral("ELO Ablageziel auswählen"));
    FitDialog(*this, QSize(443, 542));
    TV_Folders = new QTreeWidget(this);
    TV_Folders->setObjectName(QStringLiteral("TV_Folders"));
    TV_Folders->setHeaderHidden(true);
    B_OK = new QPushButton(QStringLiteral("OK"), this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    B_OK->setDefault(true);
    B_OK->setFixedSize(75, 25);
    B_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    B_Cancel->setObjectName(QStringLiteral("B_Cancel"));
    B_Cancel->setFixedSize(75, 25);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(B_OK);
    buttons->addWidget(B_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 6);
    layout->addWidget(TV_Folders, 1);
    layout->addLayout(buttons);
    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TV_Folders, &QTreeWidget::itemExpanded, this, &TF_EloFolderSelect::Expanding);
    connect(TV_Folders, &QTreeWidget::itemCollapsed, this, &TF_EloFolderSelect::Collapsed);
    connect(TV_Folders, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { SelectionChanged(current); });
    // A disabled tree would hand the focus on ("Abbrechen", which Enter
    // would then press): during a load the tree stays enabled and its input
    // is held back here instead.
    TV_Folders->installEventFilter(this);
    // Mouse clicks reach the viewport rather than the tree widget itself, so both need the filter.
    TV_Folders->viewport()->installEventFilter(this);
}

TF_EloFolderSelect::~TF_EloFolderSelect() {
    // The workers use `tree_`, so they must finish before the members are destroyed.
    jobs_.WaitForAll();
}

std::optional<std::int32_t> TF_EloFolderSelect::Choose(std::int32_t current) {
    // Modal before Begin shows it: exec() makes no shown dialog modal.
    setModal(true);
    Begin(current);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return ChosenId();
}

void TF_EloFolderSelect::Begin(std::int32_t current) {
    {
        // Without the blocker, clearing would raise currentItemChanged and reach
        // `SelectionChanged` while the items are being deleted.
        const QSignalBlocker quiet(TV_Folders);
        TV_Folders->clear();
    }
    // With `items_` empty, `SyncTree` creates an item for every node from id 0 on.
    items_.clear();
    // OK stays off until a folder is selected, by the pre-selection or by the user.
    B_OK->setEnabled(false);
    show();
    jobs_.Run<LoadOutcome>(
        [this, current] {
            LoadOutcome outcome;
            // `&&` runs `PreSelect` only after `Open` succeeded, and `error` holds the message of
            // whichever step failed.
            outcome.ok = tree_.Open(outcome.error) && tree_.PreSelect(current, outcome.error);
            return outcome;
        },
        [this](LoadOutcome outcome) {
            SyncTree();
            B_OK->setEnabled(tree_.SelectedId().has_value());
            if (!outcome.ok)
                ShowError(outcome.error);
        });
}

bool TF_EloFolderSelect::eventFilter(QObject* watched, QEvent* event) {
    // The worker changes the tree's nodes while a load runs.
    if (jobs_.Running() > 0 && ChangesTheTree(*event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TF_EloFolderSelect::Expanding(QTreeWidgetItem* item) {
    if (syncing_)
        return;
    const NodeId id = item->data(0, Qt::UserRole).value<qulonglong>();
    // A folder whose children are already loaded expands at once on this thread, and its error
    // text is not used.
    if (tree_.At(id).loaded) {
        std::string ignored;
        tree_.Expand(id, ignored);
        SyncTree();
        return;
    }
    jobs_.Run<LoadOutcome>(
        [this, id] {
            LoadOutcome outcome;
            // Only `Failed` counts as an error, and every other expand result is accepted.
            outcome.ok = tree_.Expand(id, outcome.error) != TEloFolderTree::ExpandResult::Failed;
            return outcome;
        },
        [this](LoadOutcome outcome) {
            SyncTree();
            if (!outcome.ok)
                ShowError(outcome.error);
        },
        {B_OK});
}

void TF_EloFolderSelect::Collapsed(QTreeWidgetItem* item) {
    // `SyncTree`'s `setExpanded` raises this signal too, and `syncing_` keeps that echo out of
    // `tree_`.
    if (!syncing_)
        tree_.Collapse(item->data(0, Qt::UserRole).value<qulonglong>());
}

void TF_EloFolderSelect::SelectionChanged(QTreeWidgetItem* current) {
    if (syncing_ || !current)
        return;
    tree_.Select(current->data(0, Qt::UserRole).value<qulonglong>());
    B_OK->setEnabled(true);
}

void TF_EloFolderSelect::SyncTree() {
    syncing_ = true;
    // Item index equals node id, so only ids from `items_.size()` up are new: with 3 items and 5
    // nodes, ids 3 and 4 are created. A parent's item must already exist, so a parent's id is
    // lower than its child's.
    for (NodeId id = items_.size(); id < tree_.Size(); ++id) {
        const auto& node = tree_.At(id);
        auto* item = node.parent ? new QTreeWidgetItem(items_[*node.parent])
                                 : new QTreeWidgetItem(TV_Folders);
        item->setText(0, Q(node.entry.name));
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(id));
        items_.push_back(item);
    }
    // A load changes existing nodes too, such as their expansion or whether they have children, so
    // every item is refreshed and not only the new ones.
    for (NodeId id = 0; id < items_.size(); ++id) {
        const auto& node = tree_.At(id);
        items_[id]->setChildIndicatorPolicy(node.hasChildren
                                                ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        items_[id]->setExpanded(node.expanded);
    }
    // The size check skips a selected id that has no item yet.
    if (const auto selected = tree_.Selected(); selected && *selected < items_.size()) {
        TV_Folders->setCurrentItem(items_[*selected]);
        TV_Folders->scrollToItem(items_[*selected]);
    }
    syncing_ = false;
}

void TF_EloFolderSelect::ShowError(const std::string& error) {
    Messages().Error(this, Q(error));
}

} // namespace qv
