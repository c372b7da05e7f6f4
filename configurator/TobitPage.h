#pragma once
// TobitPage: the page "Tobit" of the main window, the David side of the
// selected profile: the source, processed and error folders (typed or chosen
// in the David folder picker), the David marker used as a filter, whether an
// element is deleted after its import, and the filter of attachment names
// with its list of ready-made expressions. Every edit goes into the selected
// profile at once. Beside the filter stands why it does not compile, in the
// words of the import.

#include "config/config.h"
#include "configurator/SettingBindings.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QTreeWidget;

namespace qv {

class ButtonEdit;
class CheckLabel;
class PopupEdit;
class ProfileList;

class TobitPage : public QWidget {
    Q_OBJECT
public:
    // Lets the user choose a David folder, starting at `start`; nothing on
    // cancel.
    using FolderPicker = std::function<std::optional<QString>(const QString& start)>;
    // The names of the David markers, in their order.
    using MarkerNames = std::function<QStringList()>;

    // `edited` is told of every edit that goes into a profile.
    TobitPage(const ProfileList& profiles, FolderPicker pickFolder, MarkerNames markerNames,
              SettingBindings<IXMLProfileType>::EditNotice edited, QWidget* parent);

    // Shows `profile`; writes nothing.
    void Fill(const IXMLProfileType& profile);
    // Shows what the profile's kind ("Art") means here: the filter of
    // attachment names applies to "Dateien aus eMail Anhang" only.
    void ShowProcess(int process);

private:
    void Build();
    void BuildRegExList();
    void BindSettings();
    void FillMarker(const IXMLTobitType& tobit);
    // The picker for one of the three folder fields, started at the source.
    void PickDavidFolder(ButtonEdit* field);
    void cxBE_SourcePropertiesButtonClick();
    void cxBE_ProcessedPropertiesButtonClick();
    void cxBE_ErrorPropertiesButtonClick();
    void cxCB_MarkerPropertiesChange();
    void cxLV_RegExDblClick();
    // True when the key was one the list acts on (Enter).
    bool cxLV_RegExKeyDown(int key);
    void TakeRegExFromList();
    // Shows why the filter does not compile, while it applies.
    void CheckFilter();

    const ProfileList& profiles_;
    FolderPicker pickFolder_;
    MarkerNames markerNames_;
    SettingBindings<IXMLProfileType> settings_;
    // Off while the marker list is filled: its changes then are not edits.
    bool FRefreshMarker = false;

    ButtonEdit* cxBE_Source = nullptr;
    QComboBox* cxCB_Marker = nullptr;
    ButtonEdit* cxBE_Processed = nullptr;
    ButtonEdit* cxBE_Error = nullptr;
    QCheckBox* cxCB_Delete = nullptr;
    PopupEdit* cxPE_Filter = nullptr;
    CheckLabel* filterCheck_ = nullptr;
    QTreeWidget* cxLV_RegEx = nullptr;
};

} // namespace qv
