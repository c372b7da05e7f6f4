#pragma once
// TF_MainConfig: the configuration program's main window. It loads Config.xml
// into one document, shows the global settings in the ribbon's "Global" tab
// and the profiles in the "Profile" tab and the pages below, writes every edit
// into the document at once and saves it on "Speichern" (Ctrl+S). The caption
// ends with "*" while the document holds edits that Config.xml does not;
// closing then asks whether to save them. It tests the Indexserver login,
// starts and stops the service and opens the log folder and the help.
//
// The pages "Tobit", "Maske", "Kurzbezeichnung" and "Automation Services" are
// widgets of their own that the window owns; it hands them the selected
// profile. Plain settings (a text, a flag, a number, a folder) are rows of a
// SettingBindings table: the window's for the global settings and the few
// profile settings it shows itself, a page's for its own. Every edit, also
// those of the handlers that do more, goes through such a table, which tells
// the window (NoteEdit).

#include "config/U_Secure.h"
#include "config/config.h"
#include "configurator/BackgroundWork.h"
#include "configurator/EloSession.h"
#include "configurator/Images.h"
#include "configurator/ProfileList.h"
#include "configurator/ProfileTest.h"
#include "configurator/SettingBindings.h"
#include "elo/U_ELO.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

namespace qv {

class AutomationServicesPage;
class ButtonEdit;
class CheckLabel;
class CheckedSpinBox;
class LogView;
class MaskPage;
class ObjShortPage;
class Ribbon;
class TDvApiWrapper;
class TF_DvArchive;
class TF_EloFolderSelect;
class TF_Profil;
class TobitPage;

// The message that ends the program when Config.xml (or the password key)
// cannot be loaded: the loader's reason, a hint to start the program as
// administrator when the user may not read the file, and that it ends.
QString LoadFailureText(const ConfigError& error);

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
        // Opens the David session of the window (the marker names).
        std::function<std::unique_ptr<TDvApiWrapper>(const std::string& davidRoot)> openDavid;
        // Asks for a profile name in the name dialog, which shows the text the
        // caller left in it; the entered text on OK, nothing on cancel.
        std::function<std::optional<QString>(TF_Profil& dialog)> askProfileName;
        // Lets the user choose a David folder in the archive picker, which
        // starts at `start`; the chosen path on OK, nothing on cancel.
        std::function<std::optional<QString>(TF_DvArchive& picker, const QString& start)>
            pickDavidFolder;
        // Lets the user choose an ELO folder in the folder picker, with
        // `current` pre-selected; the chosen folder's id on OK, nothing on
        // cancel.
        std::function<std::optional<std::int32_t>(TF_EloFolderSelect& picker, std::int32_t current)>
            pickEloFolder;

        // The program's answers to the three above: the dialog shown modally.
        static std::optional<QString> ShowProfileDialog(TF_Profil& dialog);
        static std::optional<QString> ShowDavidPicker(TF_DvArchive& picker, const QString& start);
        static std::optional<std::int32_t> ShowEloPicker(TF_EloFolderSelect& picker,
                                                         std::int32_t current);

        // Runs the service's test of one profile on `configXml`, the
        // document as it would be saved (called off the window's thread).
        std::function<ProfileTestResult(const std::string& configXml,
                                        const std::string& profileName)>
            runProfileTest;
        // Ends a running profile test early (the window closes).
        std::function<void()> stopProfileTest;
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
    // Whether the document (or a grid) holds edits that Config.xml does not.
    bool Unsaved() const { return unsaved_; }
    Light IxLight() const { return ixLight_; }
    Light ServiceLight() const { return serviceLight_; }

    // Shows the settings of the loaded document in the ribbon.
    void LoadSettings();
    // Writes the document to the file it was loaded from, the grids' edits
    // included: "Gespeichert: <file>" in the status bar, or a message on
    // failure.
    bool SaveConfig();

    // A path setting as the service reads it: relative to the folder of
    // Config.xml.
    std::string Resolved(const std::string& setting) const;

    // The profile list (see the profile editor).
    void FillProfileList(const std::optional<QString>& name = std::nullopt);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Ends the slow calls without waiting for them (the window closes).
    void EndSlowCalls();

private:
    // Building the window.
    void BuildRibbon();
    void BuildProfileTab();
    void BuildGlobalTab();
    void BuildExtraGroup();
    void BuildWorkArea();
    QTabWidget* BuildEloPages();
    QWidget* BuildZusatzPage();
    void BuildStatusBar();
    void ConnectGlobalHandlers();
    void ConnectProfileHandlers();
    void ConnectEloHandlers();
    // The status bar's line on the service's last import pass.
    void ShowLastPass();
    // An edit went into the document, or a grid holds one: the caption's "*".
    void NoteEdit();
    void ShowUnsaved();
    // FormCloseQuery: false when the window stays open. Unsaved edits are
    // saved ("Ja"; a failed save keeps the window open), dropped ("Nein"),
    // or the closing is cancelled ("Abbrechen").
    bool CloseQuery();
    // The controls of the selected profile and those that act on it are
    // enabled only while one is selected.
    void EnableProfileControls();

    // Global settings: the plain ones are rows of global_.
    void BindGlobalSettings();
    // Why the interval as typed (or as stored) is not taken; empty when it is.
    QString IntervalReason() const;
    void CheckInterval();
    // The entry of "Level" for a stored log level; throws ConfigError for a
    // level the list does not offer.
    int LogLevelEntry(std::int32_t level) const;
    void cxBarEditItem1PropertiesButtonClick();
    void cxBarEI_LogFilePropertiesButtonClick();
    void cxBarEI_DavidRootPropertiesButtonClick();
    void cxBarEI_CAFilePropertiesButtonClick();
    void dxBarLB_IXConnectClick();
    void dxBarLB_SaveClick();
    void dxBarB_ServiceStartClick();
    void dxBarB_ServiceStopClick();
    void dxBarB_ServiceRestartClick();
    void dxBarB_OpenLogFoderClick();
    // Opens the dialog "Protokoll" on the log folder (a second click shows it again).
    void dxBarB_ShowLogClick();
    void dxRibbonHelpButtonClick();
    void ShowServiceState();
    // Starts the service beside the window; a failure says why.
    void StartService();
    void SetIxLight(Light light);
    void SetServiceLight(Light light);
    // The folder chooser of a global folder setting, with the rules of the
    // temporary and log folders.
    std::optional<QString> ChooseExistingFolder(const std::string& current);
    // The file chooser of the CA file, started at the current file.
    std::optional<QString> ChooseFile(const std::string& current);

    // Profile editor (MainConfigProfiles.cpp): the plain settings of the
    // selected profile shown by the window itself are rows of profileSettings_.
    void BindProfileSettings();
    void dxBarLB_NewClick();
    void dxBarLB_RenameClick();
    void dxBarLB_KopierenClick();
    void dxBarLB_DeleteClick();
    void cxBarEI_ProfilePropertiesEditValueChanged();
    void cxBarEI_processChange();
    // "Profil testen": the selected profile on the unsaved document, off the
    // window's thread; the report in its dialog (MainConfigProfileTest.cpp).
    void TestProfileClick();
    void ShowProfileTest(const ProfileTestResult& result, const QString& profileName);
    // The name dialog with `preset` in its field (nothing: the text it
    // showed last); the entered name without surrounding blanks, nothing on
    // cancel or for an empty name.
    std::optional<QString> AskProfileName(const std::optional<QString>& preset);
    void ShowProfileCount();
    // Filling the pages for the selected profile; none of it writes.
    void FillProfilePages(const IXMLProfileType& profile);
    void FillProcess(const IXMLProfileType& profile);
    // The David folder picker, started at `start`; nothing on cancel.
    std::optional<QString> PickDavidFolder(const QString& start);
    // The names of the markers of the window's David session.
    QStringList MarkerNames();
    // The window's David session on the configured store (marker names),
    // opened anew when the store's folder changed; null without a backend.
    TDvApiWrapper* David();

    // The ELO pages (MainConfigElo.cpp). Filling them for the selected
    // profile writes nothing.
    void FillEloPages(const IXMLProfileType& profile);
    // While the connection test runs, the session belongs to its worker.
    bool LoginRunning() const;
    // Stores the grids of "Maske" and "Kurzbezeichnung", each into the
    // profile it shows (before a save, before another profile is shown, on
    // close).
    void StorePendingEdits();
    void cxPC_EloPagesChange();
    // Page "Zusatz".
    void cxBE_DestinationObjIdPropertiesChange();
    void cxBE_DestinationObjIdPropertiesButtonClick();
    // Shows the stored target (-1: none) and beside it what is wrong with it.
    void ShowDestinationObjId(std::int32_t id);
    // Looks up the target folder's name and path off the window's thread;
    // only the latest id's answer is shown.
    void ShowDestinationPath(std::int32_t id);
    // The target folder chosen in the ELO desktop client or the ELO folder
    // picker (MainConfigEloTarget.cpp).
    std::optional<std::int32_t> ChooseEloFolder(std::int32_t current);
    // What to do without a login: start the ELO client where this system
    // can have one, else log in to the Indexserver.
    QString NoLoginText(bool clientAvailable) const;

    Environment env_;
    std::string FCurrentDirectory;
    std::optional<TQvInbridgeDocument> XMLDoc;
    std::shared_ptr<IXMLQvInbridgeType> FConfig;
    PasswordKey passwordKey_;
    std::unique_ptr<TElo> FELO;
    EloSession session_;
    // The last connection test logged in (read on the window's thread, which
    // must not wait for the session's lock).
    bool eloLoggedIn_ = false;
    // The profiles of the document as "Profil" lists them.
    std::unique_ptr<ProfileList> profiles_;
    // Edits not saved yet (the caption's "*").
    bool unsaved_ = false;
    SettingBindings<IXMLGlobalType> global_{
        [this] { return FConfig ? FConfig->Global() : nullptr; }, [this] { NoteEdit(); }};
    SettingBindings<IXMLProfileType> profileSettings_{[this] { return profiles_->Selected(); },
                                                      [this] { NoteEdit(); }};
    // The document's list of profiles: new, copied, deleted.
    SettingBindings<IXMLQvInbridgeType> document_{[this] { return FConfig; },
                                                  [this] { NoteEdit(); }};
    // The target folder: the id whose path is wanted, and whether a lookup runs.
    std::int32_t pathWanted_ = 0;
    bool pathLookupRunning_ = false;
    QWidget* shownEloPage_ = nullptr;
    std::unique_ptr<TDvApiWrapper> Fdavid;
    std::string davidRoot_;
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
    QToolButton* btnTestProfile_ = nullptr;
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
    CheckedSpinBox* dxBarSE_ServiceInterval = nullptr;
    CheckLabel* intervalCheck_ = nullptr;
    ButtonEdit* cxBarEI_TempFiles = nullptr;
    ButtonEdit* cxBarEI_LogFile = nullptr;
    QComboBox* cxBarEI_LogLevel = nullptr;
    QToolButton* dxBarB_OpenLogFoder = nullptr;
    QToolButton* dxBarB_ShowLog = nullptr;
    QPointer<LogView> logView_;
    ButtonEdit* cxBarEI_DavidRoot = nullptr;
    ButtonEdit* cxBarEI_CAFile = nullptr;
    QCheckBox* cxBarEI_AcceptInvalid = nullptr;
    QSpinBox* dxBarSE_ConnectTimeout = nullptr;
    QSpinBox* dxBarSE_Timeout = nullptr;
    QSpinBox* dxBarSE_Connections = nullptr;

    // Work area: the pages, and the controls of the page "Zusatz".
    QSplitter* splitter_ = nullptr;
    QTabWidget* cxPC_Tobit = nullptr;
    QTabWidget* cxPC_ELO = nullptr;
    QTabWidget* cxPC_EloPages = nullptr;
    TobitPage* tobitPage_ = nullptr;
    MaskPage* maskPage_ = nullptr;
    ObjShortPage* objShortPage_ = nullptr;
    AutomationServicesPage* asPage_ = nullptr;
    QWidget* cxTS_Zusatz = nullptr;
    ButtonEdit* cxBE_DestinationObjId = nullptr;
    CheckLabel* objIdCheck_ = nullptr;
    QLabel* cxL_DestinationPath = nullptr;
    QCheckBox* cxCB_Kommentar = nullptr;
    QCheckBox* cxCB_Zusatztext = nullptr;

    // Status bar.
    QLabel* statusProfile_ = nullptr;
    QLabel* statusCount_ = nullptr;
    QLabel* statusSaved_ = nullptr;
    QLabel* statusLastPass_ = nullptr;

    // Last: it waits for the slow calls (ended by then) before the members
    // above go.
    BackgroundWork jobs_{this};
};

} // namespace qv
