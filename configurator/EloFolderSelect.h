#pragma once
// TF_EloFolderSelect: "ELO Ablageziel auswählen", the folder picker for a
// profile's target folder when no ELO desktop client runs. It shows the
// archive's folders read through the Indexserver session, loads each folder's
// sub-folders when it is first opened (off the window's thread), pre-selects
// the current target and hands back the chosen folder's id. While a folder
// loads, the tree keeps the focus but takes no input.

#include "configurator/BackgroundWork.h"
#include "elo/EloFolderTree.h"

#include <QDialog>
#include <cstdint>
#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class TF_EloFolderSelect : public QDialog {
    Q_OBJECT
public:
    TF_EloFolderSelect(EloFolderSource& source, QWidget* parent = nullptr);
    ~TF_EloFolderSelect() override;

    // Shows the tree with `current` pre-selected and waits for the user: the
    // chosen folder's id after OK, nothing after cancel.
    std::optional<std::int32_t> Choose(std::int32_t current);

    // The steps of Choose without the modal wait (tests): start loading and
    // show; the id of the selected folder.
    void Begin(std::int32_t current);
    std::optional<std::int32_t> ChosenId() const { return tree_.SelectedId(); }
    int BusyJobs() const { return jobs_.Running(); }

    QTreeWidget* TV_Folders = nullptr;
    QPushButton* B_OK = nullptr;
    QPushButton* B_Cancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Expanding(QTreeWidgetItem* item);
    void Collapsed(QTreeWidgetItem* item);
    void SelectionChanged(QTreeWidgetItem* current);
    // Adds items for new nodes and mirrors marks, expansions and the selection.
    void SyncTree();
    void ShowError(const std::string& error);

    TEloFolderTree tree_;
    std::vector<QTreeWidgetItem*> items_;
    bool syncing_ = false;
    BackgroundWork jobs_{this};
};

} // namespace qv
