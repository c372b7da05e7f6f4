/*
 * Builds and runs the configuration program's main window: a ribbon with a profile tab and a
 * global tab, a work area split between the profile pages and the mask pages, and a status bar.
 * FormShow loads the configuration document and its password key. LoadSettings then starts the
 * login test, queries the service, fills the profile list and copies the document's global
 * settings into the ribbon fields through global_. Slow work such as the login test, service start
 * and stop, and opening files runs through jobs_ or session_. Their results come back to handlers
 * that set the lights and report errors. Saving, starting the service and closing each call
 * StorePendingEdits first.
 */
#include "configurator/U_MainConfig.h"

#include "common/ErrorText.h"
#include "common/U_misc.h"
#include "config/ConfigFolder.h"
#include "configurator/DesktopOpen.h"
#include "configurator/LogView.h"
#include "configurator/MaskPage.h"
#include "configurator/MessagePresenter.h"
#include "configurator/ProfileList.h"
#include "configurator/QtText.h"
#include "configurator/TobitPage.h"
#include "configurator/WindowPlacement.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/CheckLabel.h"
#include "configurator/widgets/CheckedSpinBox.h"
#include "configurator/widgets/ElidedLabel.h"
#include "configurator/widgets/Ribbon.h"
#include "david/U_DvApiWrapper.h"
#include "elo/U_ELO.h"
#include "reports/PassStatus.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

namespace qv {

namespace {

namespace fs = std::filesystem;

const QString kCaption = QStringLiteral(">quorvane< for David von Tobit.Software Importer");
const QString kHelpFile = QStringLiteral("qv_Inbridge.pdf");
const QString kSaveQuestion = QStringLiteral("Wollen Sie die Einstellungen vorher speichern?");
const QString kUnsavedQuestion = QStringLiteral("Änderungen speichern?");
// The minutes between two passes that "Interval" offers.
constexpr int kIntervalMin = 1;
// These bounds set the spin box range and appear in every IntervalReason message.
constexpr int kIntervalMax = 999;
// How often the status bar reads the last pass's status file anew.
constexpr int kLastPassRefreshMs = 3000;

// An empty string counts as no folder. The error_code overload turns a failed lookup into false
// instead of an exception.
bool FolderExists(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}

QLineEdit* NewLineEdit(const QString& objectName, int width, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setFixedWidth(width);
    return edit;
}

template <class SpinBox = QSpinBox>
SpinBox* NewSpinBox(const QString& objectName, int low, int high, int width, QWidget* parent) {
    auto* spin = new SpinBox(parent);
    spin->setObjectName(objectName);
    spin->setRange(low, high);
    spin->setFixedWidth(width);
    return spin;
}

// The elements of the global settings that hold plain settings.
std::shared_ptr<IXMLIXType> IxOf(const IXMLGlobalType& global) {
    // Each accessor returns one settings element, for use as the first argument of Field in
    // BindGlobalSettings.
    return global.ELO()->IX();
}
std::shared_ptr<IXMLServiceType> ServiceOf(const IXMLGlobalType& global) {
    return global.Service();
}
std::shared_ptr<IXMLLogType> LogOf(const IXMLGlobalType& global) {
    return global.Log();
}
std::shared_ptr<IXMLDavidType> DavidOf(const IXMLGlobalType& global) {
    return global.David();
}

// "Letzter Lauf: …" from the status file the service writes after every pass.
QString LastPassText() {
    // Three outcomes: no pass recorded, a summary of the last pass, or the reason the file could
    // not be read. Only PassStatusError is caught here.
    try {
        const auto status = ReadPassStatus(DefaultPassStatusFile());
        if (!status)
            return QStringLiteral("Letzter Lauf: keiner verzeichnet");
        return QStringLiteral("Letzter Lauf: ") + Q(PassStatusSummary(*status));
    } catch (const PassStatusError& e) {
        return QStringLiteral("Letzter Lauf: unbekannt (") + Q(e.what()) + QStringLiteral(")");
    }
}

// A start or stop of the service as a job's result: whether the service got
// there, else why not.
struct ServiceOutcome {
    bool ok = false;
    std::string error;
};

// Turns a start or stop call that fills an error string into a value a job can hand back across
// threads.
ServiceOutcome Outcome(bool (*request)(std::string& error)) {
    ServiceOutcome outcome;
    outcome.ok = request(outcome.error);
    return outcome;
}

void ShowFailure(QWidget* parent, const ServiceOutcome& outcome) {
    if (!outcome.ok)
        Messages().Error(parent, Q(outcome.error));
}

// What the connection test brings back from the worker thread.
struct LoginOutcome {
    bool ok = false;
    std::string error;
    TarrMaskEntry masks;
};

} // namespace

TF_MainConfig::TF_MainConfig(Environment environment, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)), FELO(std::make_unique<TElo>()),
      session_(*FELO, jobs_) {
    setObjectName(QStringLiteral("TF_MainConfig"));
    setWindowTitle(kCaption);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    // Order matters. BuildRibbon creates profiles_, which BuildWorkArea hands to TobitPage, and
    // every widget must exist before the Bind and Connect calls use it.
    BuildRibbon();
    layout->addWidget(ribbon_);
    BuildWorkArea();
    layout->addWidget(splitter_, 1);
    BuildStatusBar();
    // The classic client area is 1024 × 571; the group of the settings the
    // service gained needs more width, which the window takes when the
    // screen has it.
    const int globalTab =
        ribbon_->findChild<RibbonTab*>(QStringLiteral("dxRibbonTab_Global"))->sizeHint().width();
    PlaceOnScreen(*this, QSize(std::max(1024, globalTab), 571));
    BindGlobalSettings();
    BindProfileSettings();
    ConnectGlobalHandlers();
    ConnectProfileHandlers();
    ConnectEloHandlers();
    EnableProfileControls();

    // FormCreate: half the width for the left pages, "kein Log" preset, the
    // page "Maske" in front. The David session opens when the document is
    // known, since its folder is a setting.
    splitter_->setSizes({width() / 2, width() - width() / 2});
    cxBarEI_LogLevel->setCurrentIndex(0);
    cxPC_EloPages->setCurrentIndex(0);
    shownEloPage_ = cxPC_EloPages->currentWidget();
    // The configuration program speaks to the Indexserver only to test the
    // login and read masks; the check box itself warns about certificates.
    FELO->SetWarningSink([](const std::string&) {});
}

TF_MainConfig::~TF_MainConfig() {
    // Teardown order: end the focus watch, then stop the slow calls and drop their results, and
    // only then wait for the workers. No late result reaches a widget being destroyed.
    maskPage_->EndFocusWatch();
    EndSlowCalls();
    jobs_.WaitForAll();
}

void TF_MainConfig::BuildStatusBar() {
    // Long names and reasons are shortened: the status bar never widens the
    // window.
    statusProfile_ = new ElidedLabel(Qt::ElideRight, this);
    statusProfile_->setObjectName(QStringLiteral("dxStatusBarPanel1"));
    statusProfile_->setMinimumWidth(150);
    statusCount_ = new ElidedLabel(Qt::ElideRight, this);
    statusCount_->setObjectName(QStringLiteral("dxStatusBarPanel2"));
    statusCount_->setMinimumWidth(100);
    statusSaved_ = new ElidedLabel(Qt::ElideMiddle, this);
    statusSaved_->setObjectName(QStringLiteral("statusSaved"));
    statusBar()->addWidget(statusProfile_);
    statusBar()->addWidget(statusCount_);
    statusBar()->addWidget(statusSaved_, 1);
    statusLastPass_ = new ElidedLabel(Qt::ElideRight, this);
    statusLastPass_->setObjectName(QStringLiteral("statusLastPass"));
    statusBar()->addPermanentWidget(statusLastPass_);
    // Shown once now, then refreshed by the timer every three seconds.
    ShowLastPass();
    // Reading the small file is cheap; the line follows the service's passes.
    auto* lastPassTimer = new QTimer(this);
    connect(lastPassTimer, &QTimer::timeout, this, [this] { ShowLastPass(); });
    lastPassTimer->start(kLastPassRefreshMs);
}

void TF_MainConfig::ShowLastPass() {
    statusLastPass_->setText(LastPassText());
}

void TF_MainConfig::NoteEdit() {
    // Only the first edit after a load or save changes the title; later edits return here.
    if (unsaved_)
        return;
    unsaved_ = true;
    ShowUnsaved();
}

void TF_MainConfig::ShowUnsaved() {
    // An asterisk after the caption marks unsaved edits. A load or save clears unsaved_ and
    // restores the plain caption.
    setWindowTitle(unsaved_ ? kCaption + QStringLiteral("*") : kCaption);
    // "Gespeichert" is no longer true.
    if (unsaved_)
        statusSaved_->clear();
}

void TF_MainConfig::SetDialogs(TF_Profil* profileDialog, TF_DvArchive* archiveDialog) {
    profileDialog_ = profileDialog;
    archiveDialog_ = archiveDialog;
}

void TF_MainConfig::BuildRibbon() {
    ribbon_ = new Ribbon(this);
    ribbon_->setObjectName(QStringLiteral("dxRibbon"));
    BuildProfileTab();
    BuildGlobalTab();
}

void TF_MainConfig::BuildProfileTab() {
    RibbonGroup* group =
        ribbon_->AddTab(QStringLiteral("dxRibbonTab_Profile"), QStringLiteral("Profile"))
            ->AddGroup(QStringLiteral("Profile verwalten"));
    // The caption serves as both the button text and its tooltip.
    const auto large = [&](const char* name, const char* caption, Picture picture) {
        return group->AddLargeButton(QString::fromLatin1(name), QString::fromUtf8(caption),
                                     QString::fromUtf8(caption), PictureIcon(picture));
    };
    dxBarLB_New = large("dxBarLB_New", "Neu", Picture::New);
    dxBarLB_Rename = large("dxBarLB_Rename", "Umbenennen", Picture::Rename);
    dxBarLB_Kopieren = large("dxBarLB_Kopieren", "Kopieren", Picture::Copy);
    dxBarLB_Delete = large("dxBarLB_Delete", "Löschen", Picture::Delete);
    dxBarLB_Save = large("dxBarLB_Save", "Speichern", Picture::Save);
    dxBarLB_Save->setToolTip(QStringLiteral("Speichern (Strg+S)"));
    btnTestProfile_ = large("btnTestProfile", "Profil testen", Picture::Test);
    btnTestProfile_->setToolTip(QStringLiteral(
        "Zeigt, was der Dienst mit dem gewählten Profil täte, ohne etwas zu ändern"));

    cxBarEI_Profile = new QComboBox(group);
    cxBarEI_Profile->setObjectName(QStringLiteral("cxBarEI_Profile"));
    cxBarEI_Profile->setMinimumWidth(180);
    group->AddItem(cxBarEI_Profile, QStringLiteral("Profil"),
                   QStringLiteral("Aktuell ausgewähltes Profil"), false, true);
    // profiles_ must exist before BuildWorkArea, which passes it to TobitPage.
    profiles_ = std::make_unique<ProfileList>(*cxBarEI_Profile, FConfig);
    cxBarEI_process = new QComboBox(group);
    cxBarEI_process->setObjectName(QStringLiteral("cxBarEI_process"));
    cxBarEI_process->addItems({QStringLiteral("nur eMails"), QStringLiteral("nur Faxe"),
                               QStringLiteral("Dateien aus eMail Anhang")});
    // No type is shown until a profile is selected.
    cxBarEI_process->setCurrentIndex(-1);
    group->AddItem(cxBarEI_process, QStringLiteral("Art"), QStringLiteral("Art"));
    cxBarEI_Aktiv = new QCheckBox(QStringLiteral("Aktiv"), group);
    cxBarEI_Aktiv->setObjectName(QStringLiteral("cxBarEI_Aktiv"));
    group->AddItem(cxBarEI_Aktiv, {}, QStringLiteral("Ist Profil Aktiv"));
}

void TF_MainConfig::BuildGlobalTab() {
    RibbonTab* tab =
        ribbon_->AddTab(QStringLiteral("dxRibbonTab_Global"), QStringLiteral("Global"));

    RibbonGroup* ix = tab->AddGroup(QStringLiteral("ELO - Indexserver"));
    cxBarEI_User = NewLineEdit(QStringLiteral("cxBarEI_User"), 216, ix);
    ix->AddItem(cxBarEI_User, QStringLiteral("Benutzer"), QStringLiteral("Benutzer"));
    cxBarEI_Password = NewLineEdit(QStringLiteral("cxBarEI_Password"), 216, ix);
    cxBarEI_Password->setEchoMode(QLineEdit::Password);
    ix->AddItem(cxBarEI_Password, QStringLiteral("Passwort"), QStringLiteral("Passwort"));
    cxBarEI_WSDL = NewLineEdit(QStringLiteral("cxBarEI_WSDL"), 216, ix);
    ix->AddItem(cxBarEI_WSDL, QStringLiteral("WSDL"), QStringLiteral("WSDL"));
    dxBarLB_IXConnect = ix->AddLargeButton(
        QStringLiteral("dxBarLB_IXConnect"), QStringLiteral("IX"),
        QStringLiteral("Verbindung zum Indexserver"), LightIcon(Light::Red), true);

    RibbonGroup* service = tab->AddGroup(QStringLiteral("Dienst"));
    dxBarSI_Service = service->AddLargeButton(QStringLiteral("dxBarSI_Service"),
                                              QStringLiteral("Dienst"), {}, LightIcon(Light::Red));
    // InstantPopup makes a click on the service button open this menu of three actions instead of
    // triggering the button.
    auto* menu = new QMenu(dxBarSI_Service);
    menu->setObjectName(QStringLiteral("dxBarSI_ServiceMenu"));
    const auto item = [&](const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromUtf8(caption));
        return action;
    };
    dxBarB_ServiceRestart = item("dxBarB_ServiceRestart", "neu starten");
    dxBarB_ServiceStart = item("dxBarB_ServiceStart", "starten");
    dxBarB_ServiceStop = item("dxBarB_ServiceStop", "stoppen");
    dxBarSI_Service->setMenu(menu);
    dxBarSI_Service->setPopupMode(QToolButton::InstantPopup);
    dxBarSE_ServiceInterval = NewSpinBox<CheckedSpinBox>(QStringLiteral("dxBarSE_ServiceInterval"),
                                                         kIntervalMin, kIntervalMax, 115, service);
    service->AddItem(dxBarSE_ServiceInterval, QStringLiteral("Interval"),
                     QStringLiteral("Interval in Minuten"), true);
    // The label beside the interval shows IntervalReason's text, set through CheckInterval.
    intervalCheck_ = new CheckLabel(QStringLiteral("intervalCheck"), service);
    service->ContinueRow(intervalCheck_, {});
    cxBarEI_TempFiles = new ButtonEdit(QStringLiteral("cxBarEI_TempFiles"), service);
    cxBarEI_TempFiles->setFixedWidth(115);
    service->AddItem(cxBarEI_TempFiles, QStringLiteral("Temp  "), QStringLiteral("Temp  "));

    RibbonGroup* log = tab->AddGroup(QStringLiteral("Log"));
    cxBarEI_LogFile = new ButtonEdit(QStringLiteral("cxBarEI_LogFile"), log);
    cxBarEI_LogFile->setFixedWidth(202);
    log->AddItem(cxBarEI_LogFile, QStringLiteral("Ordner"), QStringLiteral("Ordner"));
    cxBarEI_LogLevel = new QComboBox(log);
    cxBarEI_LogLevel->setObjectName(QStringLiteral("cxBarEI_LogLevel"));
    cxBarEI_LogLevel->addItems(
        {QStringLiteral("kein Log"), QStringLiteral("Normal"), QStringLiteral("Debug")});
    cxBarEI_LogLevel->setFixedWidth(80);
    log->AddItem(cxBarEI_LogLevel, QStringLiteral("Level   "), QStringLiteral("Level   "));
    dxBarB_OpenLogFoder = new QToolButton(log);
    dxBarB_OpenLogFoder->setObjectName(QStringLiteral("dxBarB_OpenLogFoder"));
    dxBarB_OpenLogFoder->setText(QStringLiteral("Log Ordner öffnen"));
    dxBarB_OpenLogFoder->setAutoRaise(true);
    log->ContinueRow(dxBarB_OpenLogFoder, QStringLiteral("Log Ordner öffnen"));
    dxBarB_ShowLog = new QToolButton(log);
    dxBarB_ShowLog->setObjectName(QStringLiteral("dxBarB_ShowLog"));
    dxBarB_ShowLog->setText(QStringLiteral("Protokoll"));
    dxBarB_ShowLog->setAutoRaise(true);
    log->AddItem(dxBarB_ShowLog, {}, QStringLiteral("Die neueste Logdatei anzeigen und verfolgen"));

    BuildExtraGroup();
}

// The settings the service gained beyond the classic ones: where the David
// store lives off Windows, and how the Indexserver's certificate and time
// limits are handled.
void TF_MainConfig::BuildExtraGroup() {
    // Looks the global tab up by object name, so this must run after BuildGlobalTab has added it,
    // as it does as that function's last step.
    RibbonTab* tab = ribbon_->findChild<RibbonTab*>(QStringLiteral("dxRibbonTab_Global"));
    RibbonGroup* extra = tab->AddGroup(QStringLiteral("Verbindung und David"));
    cxBarEI_DavidRoot = new ButtonEdit(QStringLiteral("cxBarEI_DavidRoot"), extra);
    cxBarEI_DavidRoot->setFixedWidth(120);
    extra->AddItem(cxBarEI_DavidRoot, QStringLiteral("David"),
                   QStringLiteral("Ordner der David-Ablage (David/Root)"));
    cxBarEI_CAFile = new ButtonEdit(QStringLiteral("cxBarEI_CAFile"), extra);
    cxBarEI_CAFile->setFixedWidth(120);
    extra->AddItem(cxBarEI_CAFile, QStringLiteral("CA"),
                   QStringLiteral("Datei mit den CA-Zertifikaten, gegen die das Zertifikat des "
                                  "Indexservers geprüft wird (leer: die des Systems)"));
    cxBarEI_AcceptInvalid = new QCheckBox(QStringLiteral("Zertifikat nicht prüfen"), extra);
    cxBarEI_AcceptInvalid->setObjectName(QStringLiteral("cxBarEI_AcceptInvalid"));
    extra->AddItem(cxBarEI_AcceptInvalid, {},
                   QStringLiteral("Achtung: Ohne Prüfung des Zertifikats kann sich jeder als "
                                  "Indexserver ausgeben und Kennwort und Dokumente erhalten. "
                                  "Nur für Testserver."));
    dxBarSE_ConnectTimeout =
        NewSpinBox(QStringLiteral("dxBarSE_ConnectTimeout"), 1, 600, 58, extra);
    dxBarSE_ConnectTimeout->setSuffix(QStringLiteral(" s"));
    extra->AddItem(dxBarSE_ConnectTimeout, QStringLiteral("Verbinden"),
                   QStringLiteral("Sekunden für den Verbindungsaufbau zum Indexserver"), true);
    // 0 to 86400 seconds: zero means no limit, and the top is 24 hours.
    dxBarSE_Timeout = NewSpinBox(QStringLiteral("dxBarSE_Timeout"), 0, 86400, 58, extra);
    dxBarSE_Timeout->setSuffix(QStringLiteral(" s"));
    extra->AddItem(dxBarSE_Timeout, QStringLiteral("Antwort"),
                   QStringLiteral("Sekunden, die eine Übertragung ohne Fortschritt dauern darf "
                                  "(0: unbegrenzt)"));
    dxBarSE_Connections =
        NewSpinBox(QStringLiteral("dxBarSE_Connections"), 1, kMaxConnections, 58, extra);
    extra->AddItem(dxBarSE_Connections, QStringLiteral("Parallel"),
                   QStringLiteral("So viele Dokumente speichert der Dienst gleichzeitig, jedes "
                                  "über eine eigene Verbindung zum Indexserver (1: eines nach dem "
                                  "anderen)"));
}

void TF_MainConfig::BuildWorkArea() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("cxSplitter1"));
    splitter_->setHandleWidth(8);
    splitter_->setChildrenCollapsible(false);
    cxPC_Tobit = new QTabWidget(splitter_);
    cxPC_Tobit->setObjectName(QStringLiteral("cxPC_Tobit"));
    // TobitPage gets callbacks instead of this window: one to pick an archive folder, one for the
    // marker names, and one that reports an edit through NoteEdit.
    tobitPage_ = new TobitPage(
        *profiles_, [this](const QString& start) { return PickDavidFolder(start); },
        [this] { return MarkerNames(); }, [this] { NoteEdit(); }, this);
    cxPC_Tobit->addTab(tobitPage_, QStringLiteral("Tobit"));
    cxPC_ELO = new QTabWidget(splitter_);
    cxPC_ELO->setObjectName(QStringLiteral("cxPC_ELO"));
    cxPC_ELO->addTab(BuildEloPages(), QStringLiteral("ELO"));
}

void TF_MainConfig::BindGlobalSettings() {
    // Each binding pairs a widget with a getter and a setter on the global settings. global_.Fill
    // in LoadSettings copies the document's values into the widgets.
    global_.Text(cxBarEI_User, Field(IxOf, &IXMLIXType::User, &IXMLIXType::SetUser));
    // Stored encrypted with the key the service uses.
    global_.Text(cxBarEI_Password, {[this](const IXMLGlobalType& global) {
                                        // The lambdas capture this, so they read passwordKey_ when
                                        // called, after FormShow has loaded it. d decrypts, e
                                        // encrypts, and both use modulus n.
                                        return DecryptText(IxOf(global)->Password(), passwordKey_.d,
                                                           passwordKey_.n);
                                    },
                                    [this](IXMLGlobalType& global, const std::string& password) {
                                        IxOf(global)->SetPassword(
                                            EncryptText(password, passwordKey_.e, passwordKey_.n));
                                    }});
    global_.Text(cxBarEI_WSDL, Field(IxOf, &IXMLIXType::WSDL, &IXMLIXType::SetWSDL));
    global_.Number(dxBarSE_ServiceInterval, Field(ServiceOf, &IXMLServiceType::IntervalMin,
                                                  &IXMLServiceType::SetIntervalMin));
    global_.Text(cxBarEI_TempFiles,
                 Field(&IXMLGlobalType::TempFileFolder, &IXMLGlobalType::SetTempFileFolder));
    global_.Text(cxBarEI_LogFile, Field(LogOf, &IXMLLogType::Folder, &IXMLLogType::SetFolder));
    global_.Choice(
        cxBarEI_LogLevel,
        {[this](const IXMLGlobalType& global) { return LogLevelEntry(global.Log()->Level()); },
         [](IXMLGlobalType& global, const std::int32_t& level) { global.Log()->SetLevel(level); }});
    global_.Text(cxBarEI_DavidRoot, Field(DavidOf, &IXMLDavidType::Root, &IXMLDavidType::SetRoot));
    global_.Text(cxBarEI_CAFile, Field(IxOf, &IXMLIXType::CAFile, &IXMLIXType::SetCAFile));
    global_.Flag(cxBarEI_AcceptInvalid, Field(IxOf, &IXMLIXType::AcceptInvalidCertificates,
                                              &IXMLIXType::SetAcceptInvalidCertificates));
    global_.Number(dxBarSE_ConnectTimeout,
                   Field(IxOf, &IXMLIXType::ConnectTimeoutSec, &IXMLIXType::SetConnectTimeoutSec));
    global_.Number(dxBarSE_Timeout,
                   Field(IxOf, &IXMLIXType::TimeoutSec, &IXMLIXType::SetTimeoutSec));
    global_.Number(dxBarSE_Connections,
                   Field(IxOf, &IXMLIXType::Connections, &IXMLIXType::SetConnections));
}

QString TF_MainConfig::IntervalReason() const {
    // For example "1 bis 999 Minuten".
    const QString range = QStringLiteral("%1 bis %2 Minuten").arg(kIntervalMin).arg(kIntervalMax);
    std::optional<std::int32_t> stored;
    // A stored value that is no number throws ConfigError and gets its own message.
    try {
        if (FConfig)
            stored = FConfig->Global()->Service()->IntervalMin();
    } catch (const ConfigError&) {
        return QStringLiteral("In Config.xml steht keine Zahl; erlaubt sind ") + range +
               QStringLiteral(".");
    }
    // When the box has not taken its text, the message names the range and any stored value that
    // stays. With 15 stored it reads "Erlaubt sind 1 bis 999 Minuten; es bleibt bei 15."
    if (!dxBarSE_ServiceInterval->TextTaken())
        return QStringLiteral("Erlaubt sind ") + range +
               (stored ? QStringLiteral("; es bleibt bei %1.").arg(*stored) : QStringLiteral("."));
    // The text was taken, but the stored value is out of range, for example 0, which the message
    // names. An empty string means no reason is shown.
    if (stored && (*stored < kIntervalMin || *stored > kIntervalMax))
        return QStringLiteral("In Config.xml stehen %1 Minuten; erlaubt sind ").arg(*stored) +
               range + QStringLiteral(".");
    return {};
}

void TF_MainConfig::CheckInterval() {
    intervalCheck_->ShowReason(IntervalReason());
}

int TF_MainConfig::LogLevelEntry(std::int32_t level) const {
    // With three entries, level 3 throws, and a negative level maps to entry 0, "kein Log".
    if (level >= cxBarEI_LogLevel->count())
        throw ConfigError("Den Log-Level " + std::to_string(level) + " gibt es nicht.");
    return std::max(level, 0);
}

void TF_MainConfig::ConnectGlobalHandlers() {
    // The platform's save key sequence, such as Ctrl+S, acts like the Save button.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setObjectName(QStringLiteral("saveShortcut"));
    connect(save, &QShortcut::activated, this, &TF_MainConfig::dxBarLB_SaveClick);
    // After the binding's write, which comes first.
    connect(dxBarSE_ServiceInterval, &CheckedSpinBox::TextEdited, this,
            &TF_MainConfig::CheckInterval);
    connect(dxBarSE_ServiceInterval, &QSpinBox::valueChanged, this, &TF_MainConfig::CheckInterval);
    // Leaving the box shows its value again, quietly.
    connect(dxBarSE_ServiceInterval, &QSpinBox::editingFinished, this,
            &TF_MainConfig::CheckInterval);
    connect(cxBarEI_TempFiles, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEditItem1PropertiesButtonClick);
    connect(cxBarEI_LogFile, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEI_LogFilePropertiesButtonClick);
    connect(cxBarEI_DavidRoot, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEI_DavidRootPropertiesButtonClick);
    connect(cxBarEI_CAFile, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEI_CAFilePropertiesButtonClick);
    connect(dxBarLB_IXConnect, &QToolButton::clicked, this, &TF_MainConfig::dxBarLB_IXConnectClick);
    connect(dxBarLB_Save, &QToolButton::clicked, this, &TF_MainConfig::dxBarLB_SaveClick);
    connect(dxBarB_ServiceStart, &QAction::triggered, this,
            &TF_MainConfig::dxBarB_ServiceStartClick);
    connect(dxBarB_ServiceStop, &QAction::triggered, this, &TF_MainConfig::dxBarB_ServiceStopClick);
    connect(dxBarB_ServiceRestart, &QAction::triggered, this,
            &TF_MainConfig::dxBarB_ServiceRestartClick);
    connect(dxBarB_OpenLogFoder, &QToolButton::clicked, this,
            &TF_MainConfig::dxBarB_OpenLogFoderClick);
    connect(dxBarB_ShowLog, &QToolButton::clicked, this, &TF_MainConfig::dxBarB_ShowLogClick);
    connect(ribbon_->HelpButton(), &QToolButton::clicked, this,
            &TF_MainConfig::dxRibbonHelpButtonClick);
}

// The text always ends with the notice that the program quits, since FormShow returns false after
// showing it.
QString LoadFailureText(const ConfigError& error) {
    QString text = Q(error.what());
    if (error.AccessDenied())
        text += QStringLiteral("\n\rDie Konfiguration gehört dem Dienstkonto; starten Sie das "
                               "Programm mit Administratorrechten (z. B. sudo "
                               "qv_Inbridge_config).");
    return text + QStringLiteral("\n\rDie Anwendung wird beendet.");
}

bool TF_MainConfig::FormShow() {
    // Relative settings resolve against this folder; see Resolved.
    FCurrentDirectory = env_.folder;
    // An empty configFile means none was found. The false result tells the caller to end the
    // program.
    if (env_.configFile.empty()) {
        Messages().Error(this, QStringLiteral("Die Datei: config.xml wurde nicht gefunden!\n\r"
                                              "Die Anwendung wird beendet."));
        return false;
    }
    try {
        // Document, root and key load together: a ConfigError in any of them makes FormShow return
        // false.
        XMLDoc = TQvInbridgeDocument::LoadFromFile(env_.configFile);
        FConfig = XMLDoc->Root();
        passwordKey_ = LoadPasswordKey(FCurrentDirectory);
    } catch (const ConfigError& e) {
        // A file that exists but cannot be read says why, not "not found".
        Messages().Error(this, LoadFailureText(e));
        return false;
    }
    // A fresh load starts with no edits, and the title loses its asterisk.
    unsaved_ = false;
    ShowUnsaved();
    LoadSettings();
    return true;
}

void TF_MainConfig::LoadSettings() {
    try {
        // The login test reads the document, not the fields.
        dxBarLB_IXConnectClick();
        ShowServiceState();
        {
            // The names, but no profile selected: the pages stay empty.
            const QSignalBlocker quietProfile(cxBarEI_Profile);
            FillProfileList();
            cxBarEI_Profile->setCurrentIndex(-1);
        }
        EnableProfileControls();
        // Fills the global fields after the profile list. CheckInterval then judges the interval
        // just loaded.
        global_.Fill(*FConfig->Global());
        CheckInterval();
    } catch (const std::exception& e) {
        Messages().Error(this, QStringLiteral("Beim Laden der Settings ist ein Fehler "
                                              "aufgetreten!\n\r") +
                                   Q(ErrorText(e)));
    }
}

bool TF_MainConfig::SaveConfig() {
    // Pending page edits go into the document first, so the save includes them.
    StorePendingEdits();
    const QString file = QDir::toNativeSeparators(Q(XMLDoc->FileName()));
    try {
        XMLDoc->Save();
    } catch (const std::exception& e) {
        Messages().Error(this, QStringLiteral("Die Datei: \r\n") + file +
                                   QStringLiteral("\r\nkonnte nicht gespeichert werden!\r\n") +
                                   Q(ErrorText(e)));
        // On failure unsaved_ stays true, and the title keeps its asterisk.
        return false;
    }
    unsaved_ = false;
    ShowUnsaved();
    // ShowUnsaved clears this text again at the next edit.
    statusSaved_->setText(QStringLiteral("Gespeichert: ") + file);
    return true;
}

std::string TF_MainConfig::Resolved(const std::string& setting) const {
    // Relative settings are relative to the folder of Config.xml, as the
    // service takes them.
    return ResolveSetting(fs::path(FCurrentDirectory), setting);
}

std::optional<QString> TF_MainConfig::ChooseExistingFolder(const std::string& current) {
    // The dialog starts at the resolved current value, or at the config folder when the value is
    // empty.
    const std::string start = current.empty() ? FCurrentDirectory : Resolved(current);
    if (!env_.chooseFolder)
        return std::nullopt;
    const auto chosen = env_.chooseFolder(this, Q(start));
    // A choice comes back only when it resolves to an existing folder. A missing chooser, a cancel
    // or a folder that is gone all give nullopt.
    if (!chosen || !FolderExists(Resolved(S(*chosen))))
        return std::nullopt;
    return chosen;
}

std::optional<QString> TF_MainConfig::ChooseFile(const std::string& current) {
    if (!env_.chooseFile)
        return std::nullopt;
    // Unlike ChooseExistingFolder, the chosen file's existence is not checked here.
    return env_.chooseFile(this, Q(current.empty() ? FCurrentDirectory : Resolved(current)));
}

void TF_MainConfig::cxBarEditItem1PropertiesButtonClick() {
    // The chooser receives the field's current string.
    global_.Choose(cxBarEI_TempFiles, [this](const IXMLGlobalType&, const std::string& current) {
        return ChooseExistingFolder(current);
    });
}

void TF_MainConfig::cxBarEI_LogFilePropertiesButtonClick() {
    global_.Choose(cxBarEI_LogFile, [this](const IXMLGlobalType&, const std::string& current) {
        return ChooseExistingFolder(current);
    });
}

void TF_MainConfig::cxBarEI_DavidRootPropertiesButtonClick() {
    global_.Choose(cxBarEI_DavidRoot, [this](const IXMLGlobalType&, const std::string& current) {
        return ChooseExistingFolder(current);
    });
}

void TF_MainConfig::cxBarEI_CAFilePropertiesButtonClick() {
    global_.Choose(cxBarEI_CAFile, [this](const IXMLGlobalType&, const std::string& current) {
        return ChooseFile(current);
    });
}

void TF_MainConfig::dxBarLB_IXConnectClick() {
    // Does nothing before FormShow, or when the user or WSDL is empty. No login is tried, and the
    // light keeps its colour.
    if (!FConfig)
        return;
    const auto ix = FConfig->Global()->ELO()->IX();
    if (ix->User().empty() || ix->WSDL().empty())
        return;
    elo::HttpSettings settings;
    try {
        // Conversions happen here on the GUI thread, so a bad number is reported before any job
        // starts.
        settings.caFile = ix->CAFile();
        settings.acceptInvalidCertificates = IsYes(ix->AcceptInvalidCertificates());
        settings.connectTimeoutSec = ix->ConnectTimeoutSec();
        settings.timeoutSec = ix->TimeoutSec();
    } catch (const ConfigError& e) {
        // A timeout that is no number: said, not a crash of the window.
        Messages().Error(this, Q(e.what()));
        SetIxLight(Light::Red);
        return;
    }
    // User, decrypted password and WSDL are copied into the job, which runs on another thread and
    // must not read the document.
    const std::string user = ix->User();
    const std::string password = DecryptText(ix->Password(), passwordKey_.d, passwordKey_.n);
    const std::string wsdl = ix->WSDL();
    session_.Run<LoginOutcome>(
        [settings = session_.Abortable(settings), user, password, wsdl](TElo& elo) {
            // Logging out first makes each test log in afresh with the current settings.
            elo.Logout();
            elo.SetUsername(user);
            elo.SetPassword(password);
            elo.SetIXUrl(wsdl);
            elo.SetHttpSettings(settings);
            LoginOutcome outcome;
            outcome.ok = elo.Login(outcome.error);
            if (outcome.ok) {
                // Masks are read only after a good login. A failure to read them is ignored, and
                // MaskList is taken as it stands.
                std::string ignored;
                elo.readMasks(ignored);
                outcome.masks = elo.MaskList;
            }
            return outcome;
        },
        [this](LoginOutcome outcome) {
            // Runs back in the window: records the login result and refreshes the wanted
            // destination path before reporting or showing masks.
            eloLoggedIn_ = outcome.ok;
            ShowDestinationPath(pathWanted_);
            if (!outcome.ok) {
                Messages().Error(this, Q(outcome.error));
                SetIxLight(Light::Red);
                return;
            }
            maskPage_->ShowMasks(std::move(outcome.masks));
            SetIxLight(Light::Green);
        },
        {dxBarLB_IXConnect});
}

void TF_MainConfig::dxBarLB_SaveClick() {
    if (XMLDoc)
        SaveConfig();
}

void TF_MainConfig::ShowServiceState() {
    // Only queries the state; the light turns green or red when the job returns.
    jobs_.Run<bool>([] { return IsServiceRunning(); },
                    [this](bool running) { SetServiceLight(running ? Light::Green : Light::Red); },
                    {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_ServiceStartClick() {
    // Storing grid edits first lets unsaved_ count them. The service then starts whether or not
    // the user saves.
    StorePendingEdits();
    if (unsaved_ && XMLDoc && Messages().Question(this, kSaveQuestion))
        SaveConfig();
    StartService();
}

void TF_MainConfig::dxBarB_ServiceStopClick() {
    // Yellow while the stop is pending; red afterwards even on failure, with the error shown.
    SetServiceLight(Light::Yellow);
    jobs_.Run<ServiceOutcome>([] { return Outcome(StopServiceAndWait); },
                              [this](ServiceOutcome outcome) {
                                  SetServiceLight(Light::Red);
                                  ShowFailure(this, outcome);
                              },
                              {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_ServiceRestartClick() {
    StorePendingEdits();
    if (unsaved_ && XMLDoc && Messages().Question(this, kSaveQuestion))
        SaveConfig();
    SetServiceLight(Light::Yellow);
    // Red between the two steps, as the service is down then.
    jobs_.Run<ServiceOutcome>([] { return Outcome(StopServiceAndWait); },
                              [this](ServiceOutcome stopped) {
                                  SetServiceLight(Light::Red);
                                  // A failed stop ends the restart, and no start is tried.
                                  if (!stopped.ok) {
                                      ShowFailure(this, stopped);
                                      return;
                                  }
                                  StartService();
                              },
                              {dxBarSI_Service});
}

// Shared by start and restart; yellow until the job's outcome sets green or red.
void TF_MainConfig::StartService() {
    SetServiceLight(Light::Yellow);
    jobs_.Run<ServiceOutcome>([] { return Outcome(StartServiceAndWait); },
                              [this](ServiceOutcome outcome) {
                                  SetServiceLight(outcome.ok ? Light::Green : Light::Red);
                                  ShowFailure(this, outcome);
                              },
                              {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_OpenLogFoderClick() {
    if (!FConfig)
        return;
    // The configured folder, resolved against the config folder.
    const std::string folder = Resolved(FConfig->Global()->Log()->Folder());
    const QString shown = QDir::toNativeSeparators(Q(folder));
    // A folder that does not exist yet gets its own message and is not opened.
    if (!FolderExists(folder)) {
        Messages().Error(this, QStringLiteral("Den Log-Ordner \"%1\" gibt es nicht. Der Dienst "
                                              "legt ihn an, sobald er ein Log schreibt.")
                                   .arg(shown));
        return;
    }
    OpenOnDesktop(jobs_, this, dxBarB_OpenLogFoder,
                  {shown, QStringLiteral("Der Log-Ordner"), QStringLiteral("Dateimanager")});
}

void TF_MainConfig::dxBarB_ShowLogClick() {
    if (!FConfig)
        return;
    const QString folder = Q(Resolved(FConfig->Global()->Log()->Folder()));
    // One log window is reused and follows a changed log folder setting.
    if (logView_) {
        if (logView_->Folder() != folder) // the setting changed since
            logView_->SetFolder(folder);
    } else {
        logView_ = new LogView(folder, this);
        logView_->setAttribute(Qt::WA_DeleteOnClose);
    }
    logView_->show();
    logView_->raise();
    logView_->activateWindow();
}

void TF_MainConfig::dxRibbonHelpButtonClick() {
    // The help lies in the working folder, beside the program (a build) or in
    // the installed data folder.
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList folders = {Q(FCurrentDirectory), program,
                                 QDir::cleanPath(QDir(program).filePath(QV_DATA_FROM_PROGRAM))};
    // The first hit wins, in the order working folder, program folder, installed data folder.
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder), kHelpFile);
        if (candidate.isFile()) {
            OpenOnDesktop(jobs_, this, ribbon_->HelpButton(),
                          {QDir::toNativeSeparators(candidate.absoluteFilePath()),
                           QStringLiteral("Die Datei \"qv_Inbridge.pdf\""),
                           QStringLiteral("PDF-Betrachter")});
            return;
        }
    }
    // When none is found, the message lists every folder searched.
    QStringList shown;
    for (const QString& folder : folders)
        shown.append(QDir::toNativeSeparators(folder));
    Messages().Error(this, QStringLiteral("Die Datei \"qv_Inbridge.pdf\" wurde nicht gefunden!\n\r"
                                          "Gesucht in: ") +
                               shown.join(QStringLiteral(", ")));
}

TDvApiWrapper* TF_MainConfig::David() {
    // The store's folder is a setting: a changed one opens a new session.
    const std::string root = FConfig ? Resolved(FConfig->Global()->David()->Root()) : std::string();
    // A new session opens when none exists or the resolved root changed, for example from /a to
    // /b. The old one is reset first, so it ends before the next opens. Without env_.openDavid
    // nothing changes, and the result may be null.
    if ((!Fdavid || root != davidRoot_) && env_.openDavid) {
        Fdavid.reset();
        Fdavid = env_.openDavid(root);
        davidRoot_ = root;
    }
    return Fdavid.get();
}

void TF_MainConfig::SetIxLight(Light light) {
    // The colour is remembered along with the icon.
    ixLight_ = light;
    dxBarLB_IXConnect->setIcon(LightIcon(light));
}

void TF_MainConfig::SetServiceLight(Light light) {
    serviceLight_ = light;
    dxBarSI_Service->setIcon(LightIcon(light));
}

bool TF_MainConfig::CloseQuery() {
    // The grids' edits are edits too.
    StorePendingEdits();
    // Nothing to ask when no document is loaded or there are no edits.
    if (!unsaved_ || !XMLDoc)
        return true;
    switch (Messages().QuestionOrCancel(this, kUnsavedQuestion)) {
    case Answer::Yes:
        // Yes closes only when the save succeeds; a failed save keeps the window open.
        return SaveConfig();
    case Answer::No:
        return true;
    case Answer::Cancel:
        break;
    }
    return false;
}

void TF_MainConfig::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: unsaved edits are saved or dropped, or the window stays.
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    // The sessions end without waiting for the calls under way.
    EndSlowCalls();
    // The archive session closes with the window.
    Fdavid.reset();
    event->accept();
}

void TF_MainConfig::EndSlowCalls() {
    // Nothing is waited for here: the test run is told to stop, the
    // Indexserver's transfers are aborted, and no result is applied any more.
    // The destructor waits for the workers, which end within about a second.
    if (env_.stopProfileTest)
        env_.stopProfileTest();
    // Aborts the session's transfers. DropResults then keeps finished jobs from touching the
    // window.
    session_.End();
    jobs_.DropResults();
}

} // namespace qv
