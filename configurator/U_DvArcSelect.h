#pragma once
// TF_DvArchive: the modal dialog in which a profile's David folder is chosen
// from the David archive tree. Each showing opens a David session of its own,
// loads folders when they are first expanded and pre-selects the path stored
// so far; after OK, ArcPath() holds the path to store.
//
// SelectDirectory: the folder browse dialog for local folders.

#include "david/DvArchiveTree.h"

#include <QDialog>
#include <QFileDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qv {

class TF_DvArchive : public QDialog {
    Q_OBJECT
public:
    // `factory` is called at every showing, so it may read the current David root.
    explicit TF_DvArchive(DvBackendFactory factory, QWidget* parent = nullptr);
    ~TF_DvArchive() override;

    // In: the path stored so far. Out, after OK: the path chosen.
    const std::string& ArcPath() const { return tree_.ArcPath; }
    void SetArcPath(const std::string& path) { tree_.ArcPath = path; }

    // Builds the tree afresh (FormShow) and shows the dialog modally. Without
    // a David login the error is shown and the dialog gives Rejected unshown.
    int exec() override;

    QWidget* P_Bottom = nullptr;
    QTreeWidget* TV_Struc = nullptr;
    QPushButton* cxButton1 = nullptr;
    QPushButton* cxButton2 = nullptr;

private:
    bool FormShow();
    void TV_StrucExpanding(QTreeWidgetItem* item);
    void TV_StrucCollapsed(QTreeWidgetItem* item);
    void TV_StrucChange(QTreeWidgetItem* current);
    void cxButton1Click();
    // Adds items for new nodes and mirrors marks, expansions and the selection.
    void SyncTree();
    TDvArchiveTree::NodeId NodeOf(const QTreeWidgetItem* item) const;

    TDvArchiveTree tree_;
    // The item of each node, by node number; owned by TV_Struc.
    std::vector<QTreeWidgetItem*> items_;
    // Set while SyncTree changes the view, whose signals must not reach FTree.
    bool syncing_ = false;
};

// Runs a prepared folder dialog; the folder confirmed, nothing on cancel.
using FolderDialogRunner = std::function<std::optional<QString>(QFileDialog& dialog)>;

// Lets the user choose a folder. A `Directory` that is not an existing folder
// becomes empty; otherwise the dialog opens on it. `Root`, when given, is
// where the dialog starts without a `Directory`. True when the user confirmed
// a folder, which is then in `Directory`. While the dialog is open the
// program's other windows take no input.
bool SelectDirectory(const QString& Caption, const QString& Root, QString& Directory, bool EditBox,
                     bool ShowFiles, bool AllowCreateDirs);

// Replaces how SelectDirectory runs its dialog while the object lives (tests).
class FolderDialogOverride {
public:
    explicit FolderDialogOverride(FolderDialogRunner runner);
    ~FolderDialogOverride();
    FolderDialogOverride(const FolderDialogOverride&) = delete;
    FolderDialogOverride& operator=(const FolderDialogOverride&) = delete;

private:
    FolderDialogRunner previous_;
};

} // namespace qv
