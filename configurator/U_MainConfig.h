#pragma once
// TF_MainConfig: the configuration program's main window. It loads Config.xml
// into one document, shows the global settings in the ribbon's "Global" tab
// and the profiles in the "Profile" tab and the pages below, writes every edit
// into the document at once and saves it on "Speichern". It tests the
// Indexserver login, starts and stops the service and opens the log folder
// and the help.

#include "config/U_Secure.h"
#include "config/config.h"
#include "configurator/BackgroundWork.h"
#include "configurator/Images.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class QWidget;

namespace qv {

class ButtonEdit;
class PopupEdit;
class Ribbon;
class TDvApiWrapper;
class TElo;
class TF_DvArchive;
class TF_Profil;

class TF_MainConfig : public QMainWindow {
    Q_OBJECT
public:
    // What the window uses from outside; tests replace parts of it.
    struct Environment {
        // The folder the program works in and the Config.xml found there
        // (empty: none).
        std::string folder;
        std::string configFile;
        // Chooses a local folder, starting at `start`; nothing on cancel.
        std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseFolder;
        // Chooses a file, starting at `start`; nothing on cancel.
        std::function<std::optional<QString>(QWidget* parent, const QString& start)> chooseFile;
        // Opens a file or folder with the desktop's program.
        std::function<bool(const QUrl& url)> openUrl;
        // Opens the David session of the window (the marker names).
        std::function<std::unique_ptr<TDvApiWrapper>(const std::string& davidRoot)> openDavid;
        // Asks for a profile name in the name dialog, which shows the text the
        // caller left in it; the entered text on OK, nothing on cancel.
        std::function<std::optional<QString>(TF_Profil& dialog)> askProfileName;
        // Lets the user choose a David folder in the archive picker, which
        // starts at `start`; the chosen path on OK, nothing on cancel.
        std::function<std::optional<QString>(TF_DvArchive& picker, const QString& start)>
            pickDavidFolder;

        // The program's answers to the two above: the dialog shown modally.
        static std::optional<QString> ShowProfileDialog(TF_Profil& dialog);
        static std::optional<QString> ShowDavidPicker(TF_DvArchive& picker, const QString& start);
    };

    // Creates the window (FormCreate): ribbon, pages, status bar, the
    // Indexserver session.
    explicit TF_MainConfig(Environment environment, QWidget* parent = nullptr);
    ~TF_MainConfig() override;

    // The two dialogs the program creates after the window; they live as
    // long as the program.
    void SetDialogs(TF_Profil* profileDialog, TF_DvArchive* archiveDialog);

    // Loads Config.xml and shows it (FormShow). False after the message that
    // ends the program.
    bool FormShow();

    // The loaded document (tests, the save).
    const std::shared_ptr<IXMLQvInbridgeType>& Config() const { return FConfig; }
    // Slow calls still waiting for their result to be applied.
    int BusyJobs() const { return jobs_.Running(); }
    Light IxLight() const { return ixLight_; }
    Light ServiceLight() const { return serviceLight_; }

    // Shows the settings of the loaded document in the ribbon.
    void LoadSettings();
    // Writes the document to the file it was loaded from; a message on failure.
    bool SaveConfig();

    // A path setting as the service reads it: relative to the folder of
    // Config.xml.
    std::string Resolved(const std::string& setting) const;

    // The profile list (see the profile editor).
    void FillProfileList(const std::optional<QString>& name = std::nullopt);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Building the window.
    void BuildRibbon();
    void BuildProfileTab();
    void BuildGlobalTab();
    void BuildExtraGroup();
    void BuildWorkArea();
    QWidget* BuildTobitPage();
    QWidget* BuildMaskPage();
    void ConnectGlobalHandlers();
    void ConnectProfileHandlers();

    // Global settings.
    void cxBarEI_UserChange();
    void cxBarEI_PasswordChange();
    void cxBarEI_WSDLChange();
    void cxBarEI_LogFileChange();
    void cxBarEI_LogLevelChange();
    void dxBarSE_ServiceIntervalChange();
    void cxBarEditItem1PropertiesButtonClick();
    void cxBarEI_LogFilePropertiesButtonClick();
    void cxBarEI_DavidRootChange();
    void cxBarEI_DavidRootPropertiesButtonClick();
    void cxBarEI_CAFileChange();
    void cxBarEI_CAFilePropertiesButtonClick();
    void cxBarEI_AcceptInvalidChange();
    void dxBarSE_ConnectTimeoutChange();
    void dxBarSE_TimeoutChange();
    void dxBarLB_IXConnectClick();
    void dxBarLB_SaveClick();
    void dxBarB_ServiceStartClick();
    void dxBarB_ServiceStopClick();
    void dxBarB_ServiceRestartClick();
    void dxBarB_OpenLogFoderClick();
    void dxRibbonHelpButtonClick();
    void ShowServiceState();
    void SetIxLight(Light light);
    void SetServiceLight(Light light);
    // The folder chooser of a global folder setting, with the rules of the
    // temporary and log folders.
    std::optional<QString> ChooseExistingFolder(const std::string& current);

    // Profile editor.
    void dxBarLB_NewClick();
    void dxBarLB_RenameClick();
    void dxBarLB_KopierenClick();
    void dxBarLB_DeleteClick();
    void cxBarEI_ProfilePropertiesEditValueChanged();
    void cxBarEI_processChange();
    void cxBarEI_AktivChange();
    void cxBE_SourcePropertiesChange();
    void cxBE_ProcessedPropertiesChange();
    void cxButtonEdit1PropertiesChange();
    void cxBE_SourcePropertiesButtonClick();
    void cxBE_ProcessedPropertiesButtonClick();
    void cxBE_ErrorPropertiesButtonClick();
    void cxCB_MarkerPropertiesChange();
    void cxCB_DeletePropertiesChange();
    void cxPE_FilterPropertiesChange();
    void cxLV_RegExDblClick();
    // True when the key was one the list acts on (Enter).
    bool cxLV_RegExKeyDown(int key);
    void TakeRegExFromList();
    // The value of the combo box "Profil"; empty when none is selected.
    QString SelectedName() const;
    // The profile of the selected name, nothing when none is selected.
    std::shared_ptr<IXMLProfileType> SelectedProfile() const;
    // The first profile whose name matches `name` without regard to case and
    // to surrounding blanks.
    std::shared_ptr<IXMLProfileType> ProfileNamed(const QString& name) const;
    bool ProfileNameTaken(const QString& name) const;
    // The name dialog with `preset` in its field (nothing: the text it
    // showed last); the entered name without surrounding blanks, nothing on
    // cancel or for an empty name.
    std::optional<QString> AskProfileName(const std::optional<QString>& preset);
    void AppendNewProfile(const QString& name);
    void ShowProfileCount();
    // Filling the pages for the selected profile; none of it writes.
    void FillProfilePages(const IXMLProfileType& profile);
    void FillProcess(const IXMLProfileType& profile);
    void FillMarker(const IXMLTobitType& tobit);
    // Writes a typed text into the selected profile's Tobit element.
    void StoreTobitText(void (IXMLTobitType::*store)(const std::string&), const QString& text);
    // The picker for one of the three folder fields, started at Source.
    void PickDavidFolder(ButtonEdit* field, void (IXMLTobitType::*store)(const std::string&));
    // The window's David session on the configured store (marker names),
    // opened anew when the store's folder changed; null without a backend.
    TDvApiWrapper* David();
    // Fills the ELO pages for the selected profile (the page "Maske" for
    // now; the other pages come with their editor).
    void FillEloPages(const IXMLProfileType& profile);
    // While the connection test runs, FELO's mask list belongs to its
    // worker thread.
    bool LoginRunning() const;

    Environment env_;
    std::string FCurrentDirectory;
    std::optional<TQvInbridgeDocument> XMLDoc;
    std::shared_ptr<IXMLQvInbridgeType> FConfig;
    PasswordKey FPasswordKey;
    std::unique_ptr<TElo> FELO;
    std::unique_ptr<TDvApiWrapper> Fdavid;
    std::string davidRoot_;
    bool FRefreshMarker = false;
    TF_Profil* profileDialog_ = nullptr;
    TF_DvArchive* archiveDialog_ = nullptr;
    Light ixLight_ = Light::Red;
    Light serviceLight_ = Light::Red;

    // Ribbon.
    Ribbon* ribbon_ = nullptr;
    QToolButton* dxBarLB_New = nullptr;
    QToolButton* dxBarLB_Rename = nullptr;
    QToolButton* dxBarLB_Kopieren = nullptr;
    QToolButton* dxBarLB_Delete = nullptr;
    QToolButton* dxBarLB_Save = nullptr;
    QComboBox* cxBarEI_Profile = nullptr;
    QComboBox* cxBarEI_process = nullptr;
    QCheckBox* cxBarEI_Aktiv = nullptr;
    QLineEdit* cxBarEI_User = nullptr;
    QLineEdit* cxBarEI_Password = nullptr;
    QLineEdit* cxBarEI_WSDL = nullptr;
    QToolButton* dxBarLB_IXConnect = nullptr;
    QToolButton* dxBarSI_Service = nullptr;
    QAction* dxBarB_ServiceRestart = nullptr;
    QAction* dxBarB_ServiceStart = nullptr;
    QAction* dxBarB_ServiceStop = nullptr;
    QSpinBox* dxBarSE_ServiceInterval = nullptr;
    ButtonEdit* cxBarEI_TempFiles = nullptr;
    ButtonEdit* cxBarEI_LogFile = nullptr;
    QComboBox* cxBarEI_LogLevel = nullptr;
    QToolButton* dxBarB_OpenLogFoder = nullptr;
    ButtonEdit* cxBarEI_DavidRoot = nullptr;
    ButtonEdit* cxBarEI_CAFile = nullptr;
    QCheckBox* cxBarEI_AcceptInvalid = nullptr;
    QSpinBox* dxBarSE_ConnectTimeout = nullptr;
    QSpinBox* dxBarSE_Timeout = nullptr;

    // Work area.
    QSplitter* splitter_ = nullptr;
    QTabWidget* cxPC_Tobit = nullptr;
    QTabWidget* cxPC_ELO = nullptr;
    QTabWidget* cxPC_EloPages = nullptr;
    ButtonEdit* cxBE_Source = nullptr;
    QComboBox* cxCB_Marker = nullptr;
    ButtonEdit* cxBE_Processed = nullptr;
    ButtonEdit* cxBE_Error = nullptr;
    QCheckBox* cxCB_Delete = nullptr;
    PopupEdit* cxPE_Filter = nullptr;
    QTreeWidget* cxLV_RegEx = nullptr;
    QComboBox* cxCB_Mask = nullptr;
    QTableWidget* cxG_Mask = nullptr;

    // Status bar.
    QLabel* statusProfile_ = nullptr;
    QLabel* statusCount_ = nullptr;

    // Last: it waits for the slow calls before the members above go.
    BackgroundWork jobs_{this};
};

} // namespace qv
