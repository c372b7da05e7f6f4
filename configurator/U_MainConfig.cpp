#include "configurator/U_MainConfig.h"

#include "common/ErrorText.h"
#include "common/U_misc.h"
#include "config/ConfigFolder.h"
#include "configurator/LogView.h"
#include "configurator/MessagePresenter.h"
#include "configurator/QtText.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/FieldGrid.h"
#include "configurator/widgets/PopupEdit.h"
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
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

namespace qv {

namespace {

namespace fs = std::filesystem;

const QString kCaption = QStringLiteral(">quorvane< for David von Tobit.Software Importer");
const QString kHelpFile = QStringLiteral("qv_Inbridge.pdf");
const QString kSaveQuestion = QStringLiteral("Wollen Sie die Einstellungen vorher speichern?");
// How often the status bar reads the last pass's status file anew.
constexpr int kLastPassRefreshMs = 3000;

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

QSpinBox* NewSpinBox(const QString& objectName, int low, int high, int width, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(objectName);
    spin->setRange(low, high);
    spin->setFixedWidth(width);
    return spin;
}

// "Letzter Lauf: …" from the status file the service writes after every pass.
QString LastPassText() {
    try {
        const auto status = ReadPassStatus(DefaultPassStatusFile());
        if (!status)
            return QStringLiteral("Letzter Lauf: keiner verzeichnet");
        return QStringLiteral("Letzter Lauf: ") + Q(PassStatusSummary(*status));
    } catch (const PassStatusError& e) {
        return QStringLiteral("Letzter Lauf: unbekannt (") + Q(e.what()) + QStringLiteral(")");
    }
}

// What the connection test brings back from the worker thread.
struct LoginOutcome {
    bool ok = false;
    std::string error;
    TarrMaskEntry masks;
};

} // namespace

TF_MainConfig::TF_MainConfig(Environment environment, QWidget* parent)
    : QMainWindow(parent), env_(std::move(environment)), FELO(std::make_unique<TElo>()) {
    setObjectName(QStringLiteral("TF_MainConfig"));
    setWindowTitle(kCaption);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    BuildRibbon();
    layout->addWidget(ribbon_);
    BuildWorkArea();
    layout->addWidget(splitter_, 1);
    statusProfile_ = new QLabel(this);
    statusProfile_->setObjectName(QStringLiteral("dxStatusBarPanel1"));
    statusProfile_->setMinimumWidth(150);
    statusCount_ = new QLabel(this);
    statusCount_->setObjectName(QStringLiteral("dxStatusBarPanel2"));
    statusBar()->addWidget(statusProfile_);
    statusBar()->addWidget(statusCount_, 1);
    statusLastPass_ = new QLabel(this);
    statusLastPass_->setObjectName(QStringLiteral("statusLastPass"));
    statusBar()->addPermanentWidget(statusLastPass_);
    ShowLastPass();
    // Reading the small file is cheap; the line follows the service's passes.
    auto* lastPassTimer = new QTimer(this);
    connect(lastPassTimer, &QTimer::timeout, this, [this] { ShowLastPass(); });
    lastPassTimer->start(kLastPassRefreshMs);
    // The classic client area is 1024 × 571; the group of the settings the
    // service gained needs more width, which the window takes when it has it.
    resize(std::max(1024, ribbon_->findChild<RibbonTab*>(QStringLiteral("dxRibbonTab_Global"))
                              ->sizeHint()
                              .width()),
           571);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ConnectGlobalHandlers();
    ConnectProfileHandlers();
    ConnectEloHandlers();

    // FormCreate: half the width for the left pages, "kein Log" preset, the
    // page "Maske" in front. The David session opens when the document is
    // known, since its folder is a setting.
    splitter_->setSizes({width() / 2, width() - width() / 2});
    cxBarEI_LogLevel->setCurrentIndex(0);
    cxPC_EloPages->setCurrentIndex(0);
    shownEloPage_ = cxPC_EloPages->currentWidget();
    FRefreshMarker = false;
    // The configuration program speaks to the Indexserver only to test the
    // login and read masks; the check box itself warns about certificates.
    FELO->SetWarningSink([](const std::string&) {});
}

TF_MainConfig::~TF_MainConfig() {
    disconnect(focusWatch_);
    if (env_.stopProfileTest)
        env_.stopProfileTest();
    jobs_.WaitForAll();
}

void TF_MainConfig::ShowLastPass() {
    statusLastPass_->setText(LastPassText());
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
    const auto large = [&](const char* name, const char* caption, Picture picture) {
        return group->AddLargeButton(QString::fromLatin1(name), QString::fromUtf8(caption),
                                     QString::fromUtf8(caption), PictureIcon(picture));
    };
    dxBarLB_New = large("dxBarLB_New", "Neu", Picture::New);
    dxBarLB_Rename = large("dxBarLB_Rename", "Umbenennen", Picture::Rename);
    dxBarLB_Kopieren = large("dxBarLB_Kopieren", "Kopieren", Picture::Copy);
    dxBarLB_Delete = large("dxBarLB_Delete", "Löschen", Picture::Delete);
    dxBarLB_Save = large("dxBarLB_Save", "Speichern", Picture::Save);
    btnTestProfile_ = large("btnTestProfile", "Profil testen", Picture::Test);
    btnTestProfile_->setToolTip(QStringLiteral(
        "Zeigt, was der Dienst mit dem gewählten Profil täte, ohne etwas zu ändern"));

    cxBarEI_Profile = new QComboBox(group);
    cxBarEI_Profile->setObjectName(QStringLiteral("cxBarEI_Profile"));
    cxBarEI_Profile->setMinimumWidth(180);
    group->AddItem(cxBarEI_Profile, QStringLiteral("Profil"),
                   QStringLiteral("Aktuell ausgewähltes Profil"), false, true);
    cxBarEI_process = new QComboBox(group);
    cxBarEI_process->setObjectName(QStringLiteral("cxBarEI_process"));
    cxBarEI_process->addItems({QStringLiteral("nur eMails"), QStringLiteral("nur Faxe"),
                               QStringLiteral("Dateien aus eMail Anhang")});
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
    dxBarSE_ServiceInterval =
        NewSpinBox(QStringLiteral("dxBarSE_ServiceInterval"), 1, 999, 115, service);
    service->AddItem(dxBarSE_ServiceInterval, QStringLiteral("Interval"),
                     QStringLiteral("Interval in Minuten"), true);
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
    dxBarSE_Timeout = NewSpinBox(QStringLiteral("dxBarSE_Timeout"), 0, 86400, 58, extra);
    dxBarSE_Timeout->setSuffix(QStringLiteral(" s"));
    extra->AddItem(dxBarSE_Timeout, QStringLiteral("Antwort"),
                   QStringLiteral("Sekunden, die eine Übertragung ohne Fortschritt dauern darf "
                                  "(0: unbegrenzt)"));
}

void TF_MainConfig::BuildWorkArea() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("cxSplitter1"));
    splitter_->setHandleWidth(8);
    splitter_->setChildrenCollapsible(false);
    cxPC_Tobit = new QTabWidget(splitter_);
    cxPC_Tobit->setObjectName(QStringLiteral("cxPC_Tobit"));
    cxPC_Tobit->addTab(BuildTobitPage(), QStringLiteral("Tobit"));
    cxPC_ELO = new QTabWidget(splitter_);
    cxPC_ELO->setObjectName(QStringLiteral("cxPC_ELO"));
    cxPC_EloPages = new QTabWidget(cxPC_ELO);
    cxPC_EloPages->setObjectName(QStringLiteral("cxPC_EloPages"));
    cxPC_EloPages->addTab(BuildMaskPage(), QStringLiteral("Maske"));
    cxPC_EloPages->addTab(BuildZusatzPage(), QStringLiteral("Zusatz"));
    cxPC_EloPages->addTab(BuildObjShortPage(), QStringLiteral("Kurzbezeichnung"));
    cxPC_EloPages->addTab(BuildAsPage(), QStringLiteral("Automation Services"));
    cxPC_ELO->addTab(cxPC_EloPages, QStringLiteral("ELO"));
}

QWidget* TF_MainConfig::BuildTobitPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("cxTS_Tobit"));
    auto* layout = new QVBoxLayout(page);
    const auto labeled = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(field);
        layout->addWidget(label);
        layout->addWidget(field);
    };
    cxBE_Source = new ButtonEdit(QStringLiteral("cxBE_Source"), page);
    labeled(QStringLiteral("Quelle"), cxBE_Source);
    cxCB_Marker = new QComboBox(page);
    cxCB_Marker->setObjectName(QStringLiteral("cxCB_Marker"));
    cxCB_Marker->setFixedWidth(184);
    labeled(QStringLiteral("Tobit Markierung als Filter verwenden"), cxCB_Marker);
    cxBE_Processed = new ButtonEdit(QStringLiteral("cxBE_Processed"), page);
    labeled(QStringLiteral("Verarbeitet"), cxBE_Processed);
    cxBE_Error = new ButtonEdit(QStringLiteral("cxBE_Error"), page);
    labeled(QStringLiteral("Fehler"), cxBE_Error);
    cxCB_Delete =
        new QCheckBox(QStringLiteral("Lösche Element nach erfolgreicher Übernahme"), page);
    cxCB_Delete->setObjectName(QStringLiteral("cxCB_Delete"));
    layout->addWidget(cxCB_Delete);
    cxPE_Filter = new PopupEdit(QStringLiteral("cxPE_Filter"), page);
    labeled(QStringLiteral("Filter für eMail Dateianhänge (Regulärer Ausdruck)"), cxPE_Filter);
    layout->addStretch(1);

    cxLV_RegEx = new QTreeWidget;
    cxLV_RegEx->setObjectName(QStringLiteral("cxLV_RegEx"));
    cxLV_RegEx->setRootIsDecorated(false);
    cxLV_RegEx->setHeaderLabels({QStringLiteral("RegEx"), QStringLiteral("Beschreibung")});
    const std::pair<const char*, const char*> filters[] = {
        {"(RE)[0-9]*\\.((PDF)|(pdf))",
         "Dateiname beginnt mit RE dann eine beliebige Nummer und als Dateiendung pdf."},
        {".*\\.((PDF)|(pdf))", "Beliebiger Dateiname mit pdf als Endung."},
        {"^[0-9][0-9]{4}\\.((pdf)|(PDF))",
         "Begint mit einer Zahl und 4 weiteren Zahlen dann kommt ein Punkt und die Endung pdf."},
    };
    for (const auto& [pattern, text] : filters)
        new QTreeWidgetItem(cxLV_RegEx, {QString::fromUtf8(pattern), QString::fromUtf8(text)});
    cxLV_RegEx->header()->setStretchLastSection(false);
    cxLV_RegEx->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    cxLV_RegEx->header()->resizeSection(1, 200);
    cxPE_Filter->SetPopupContent(cxLV_RegEx);
    return page;
}

void TF_MainConfig::ConnectGlobalHandlers() {
    connect(cxBarEI_User, &QLineEdit::textChanged, this, &TF_MainConfig::cxBarEI_UserChange);
    connect(cxBarEI_Password, &QLineEdit::textChanged, this,
            &TF_MainConfig::cxBarEI_PasswordChange);
    connect(cxBarEI_WSDL, &QLineEdit::textChanged, this, &TF_MainConfig::cxBarEI_WSDLChange);
    connect(cxBarEI_LogFile, &ButtonEdit::TextChanged, this, &TF_MainConfig::cxBarEI_LogFileChange);
    connect(cxBarEI_LogLevel, &QComboBox::currentIndexChanged, this,
            &TF_MainConfig::cxBarEI_LogLevelChange);
    connect(dxBarSE_ServiceInterval, &QSpinBox::valueChanged, this,
            &TF_MainConfig::dxBarSE_ServiceIntervalChange);
    connect(cxBarEI_TempFiles, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEditItem1PropertiesButtonClick);
    connect(cxBarEI_LogFile, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEI_LogFilePropertiesButtonClick);
    connect(cxBarEI_DavidRoot, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxBarEI_DavidRootChange);
    connect(cxBarEI_DavidRoot, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEI_DavidRootPropertiesButtonClick);
    connect(cxBarEI_CAFile, &ButtonEdit::TextChanged, this, &TF_MainConfig::cxBarEI_CAFileChange);
    connect(cxBarEI_CAFile, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBarEI_CAFilePropertiesButtonClick);
    connect(cxBarEI_AcceptInvalid, &QCheckBox::toggled, this,
            &TF_MainConfig::cxBarEI_AcceptInvalidChange);
    connect(dxBarSE_ConnectTimeout, &QSpinBox::valueChanged, this,
            &TF_MainConfig::dxBarSE_ConnectTimeoutChange);
    connect(dxBarSE_Timeout, &QSpinBox::valueChanged, this, &TF_MainConfig::dxBarSE_TimeoutChange);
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

QString LoadFailureText(const ConfigError& error) {
    QString text = Q(error.what());
    if (error.AccessDenied())
        text += QStringLiteral("\n\rDie Konfiguration gehört dem Dienstkonto; starten Sie das "
                               "Programm mit Administratorrechten (z. B. sudo "
                               "qv_Inbridge_config).");
    return text + QStringLiteral("\n\rDie Anwendung wird beendet.");
}

bool TF_MainConfig::FormShow() {
    FCurrentDirectory = env_.folder;
    if (env_.configFile.empty()) {
        Messages().Error(this, QStringLiteral("Die Datei: config.xml wurde nicht gefunden!\n\r"
                                              "Die Anwendung wird beendet."));
        return false;
    }
    try {
        XMLDoc = TQvInbridgeDocument::LoadFromFile(env_.configFile);
        FConfig = XMLDoc->Root();
        fPasswordKey_ = LoadPasswordKey(FCurrentDirectory);
    } catch (const ConfigError& e) {
        // A file that exists but cannot be read says why, not "not found".
        Messages().Error(this, LoadFailureText(e));
        return false;
    }
    LoadSettings();
    return true;
}

void TF_MainConfig::LoadSettings() {
    const QSignalBlocker quietUser(cxBarEI_User);
    const QSignalBlocker quietPassword(cxBarEI_Password);
    const QSignalBlocker quietWsdl(cxBarEI_WSDL);
    const QSignalBlocker quietInterval(dxBarSE_ServiceInterval);
    const QSignalBlocker quietTemp(cxBarEI_TempFiles);
    const QSignalBlocker quietLog(cxBarEI_LogFile);
    const QSignalBlocker quietLevel(cxBarEI_LogLevel);
    const QSignalBlocker quietRoot(cxBarEI_DavidRoot);
    const QSignalBlocker quietCa(cxBarEI_CAFile);
    const QSignalBlocker quietAccept(cxBarEI_AcceptInvalid);
    const QSignalBlocker quietConnect(dxBarSE_ConnectTimeout);
    const QSignalBlocker quietTimeout(dxBarSE_Timeout);
    try {
        const auto global = FConfig->Global();
        const auto ix = global->ELO()->IX();
        cxBarEI_User->setText(Q(ix->User()));
        cxBarEI_Password->setText(Q(DecryptText(ix->Password(), fPasswordKey_.d, fPasswordKey_.n)));
        cxBarEI_WSDL->setText(Q(ix->WSDL()));
        dxBarLB_IXConnectClick();
        ShowServiceState();
        dxBarSE_ServiceInterval->setValue(global->Service()->IntervalMin());
        cxBarEI_TempFiles->Edit()->setText(Q(global->TempFileFolder()));
        cxBarEI_LogFile->Edit()->setText(Q(global->Log()->Folder()));
        const std::int32_t level = global->Log()->Level();
        if (level >= cxBarEI_LogLevel->count())
            throw ConfigError("Den Log-Level " + std::to_string(level) + " gibt es nicht.");
        cxBarEI_LogLevel->setCurrentIndex(std::max(level, 0));
        cxBarEI_DavidRoot->Edit()->setText(Q(global->David()->Root()));
        cxBarEI_CAFile->Edit()->setText(Q(ix->CAFile()));
        cxBarEI_AcceptInvalid->setChecked(IsYes(ix->AcceptInvalidCertificates()));
        dxBarSE_ConnectTimeout->setValue(ix->ConnectTimeoutSec());
        dxBarSE_Timeout->setValue(ix->TimeoutSec());
        // The names, but no profile selected: the pages stay empty.
        const QSignalBlocker quietProfile(cxBarEI_Profile);
        FillProfileList();
        cxBarEI_Profile->setCurrentIndex(-1);
    } catch (const std::exception& e) {
        Messages().Error(this, QStringLiteral("Beim Laden der Settings ist ein Fehler "
                                              "aufgetreten!\n\r") +
                                   Q(ErrorText(e)));
    }
}

bool TF_MainConfig::SaveConfig() {
    StorePendingEdits();
    try {
        XMLDoc->Save();
        return true;
    } catch (const std::exception& e) {
        Messages().Error(this, QStringLiteral("Die Datei: \r\n") +
                                   QDir::toNativeSeparators(Q(XMLDoc->FileName())) +
                                   QStringLiteral("\r\nkonnte nicht gespeichert werden!\r\n") +
                                   Q(ErrorText(e)));
        return false;
    }
}

void TF_MainConfig::cxBarEI_UserChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetUser(S(cxBarEI_User->text()));
}

void TF_MainConfig::cxBarEI_PasswordChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetPassword(
            EncryptText(S(cxBarEI_Password->text()), fPasswordKey_.e, fPasswordKey_.n));
}

void TF_MainConfig::cxBarEI_WSDLChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetWSDL(S(cxBarEI_WSDL->text()));
}

void TF_MainConfig::cxBarEI_LogFileChange() {
    if (FConfig)
        FConfig->Global()->Log()->SetFolder(S(cxBarEI_LogFile->Text()));
}

void TF_MainConfig::cxBarEI_LogLevelChange() {
    if (FConfig)
        FConfig->Global()->Log()->SetLevel(cxBarEI_LogLevel->currentIndex());
}

void TF_MainConfig::dxBarSE_ServiceIntervalChange() {
    if (FConfig)
        FConfig->Global()->Service()->SetIntervalMin(dxBarSE_ServiceInterval->value());
}

std::string TF_MainConfig::Resolved(const std::string& setting) const {
    // Relative settings are relative to the folder of Config.xml, as the
    // service takes them.
    return ResolveSetting(fs::path(FCurrentDirectory), setting);
}

std::optional<QString> TF_MainConfig::ChooseExistingFolder(const std::string& current) {
    const std::string start = current.empty() ? FCurrentDirectory : Resolved(current);
    if (!env_.chooseFolder)
        return std::nullopt;
    const auto chosen = env_.chooseFolder(this, Q(start));
    if (!chosen || !FolderExists(Resolved(S(*chosen))))
        return std::nullopt;
    return chosen;
}

void TF_MainConfig::cxBarEditItem1PropertiesButtonClick() {
    if (!FConfig)
        return;
    if (const auto folder = ChooseExistingFolder(FConfig->Global()->TempFileFolder())) {
        FConfig->Global()->SetTempFileFolder(S(*folder));
        cxBarEI_TempFiles->SetTextQuietly(*folder);
    }
}

void TF_MainConfig::cxBarEI_LogFilePropertiesButtonClick() {
    if (!FConfig)
        return;
    if (const auto folder = ChooseExistingFolder(FConfig->Global()->Log()->Folder())) {
        FConfig->Global()->Log()->SetFolder(S(*folder));
        cxBarEI_LogFile->SetTextQuietly(*folder);
    }
}

void TF_MainConfig::cxBarEI_DavidRootChange() {
    if (FConfig)
        FConfig->Global()->David()->SetRoot(S(cxBarEI_DavidRoot->Text()));
}

void TF_MainConfig::cxBarEI_DavidRootPropertiesButtonClick() {
    if (!FConfig)
        return;
    if (const auto folder = ChooseExistingFolder(FConfig->Global()->David()->Root()))
        cxBarEI_DavidRoot->Edit()->setText(*folder); // the change handler stores it
}

void TF_MainConfig::cxBarEI_CAFileChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetCAFile(S(cxBarEI_CAFile->Text()));
}

void TF_MainConfig::cxBarEI_CAFilePropertiesButtonClick() {
    if (!FConfig || !env_.chooseFile)
        return;
    const std::string current = FConfig->Global()->ELO()->IX()->CAFile();
    if (const auto file =
            env_.chooseFile(this, Q(current.empty() ? FCurrentDirectory : Resolved(current))))
        cxBarEI_CAFile->Edit()->setText(*file);
}

void TF_MainConfig::cxBarEI_AcceptInvalidChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetAcceptInvalidCertificates(
            YesNo(cxBarEI_AcceptInvalid->isChecked()));
}

void TF_MainConfig::dxBarSE_ConnectTimeoutChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetConnectTimeoutSec(dxBarSE_ConnectTimeout->value());
}

void TF_MainConfig::dxBarSE_TimeoutChange() {
    if (FConfig)
        FConfig->Global()->ELO()->IX()->SetTimeoutSec(dxBarSE_Timeout->value());
}

void TF_MainConfig::dxBarLB_IXConnectClick() {
    if (!FConfig)
        return;
    const auto ix = FConfig->Global()->ELO()->IX();
    if (ix->User().empty() || ix->WSDL().empty())
        return;
    elo::HttpSettings settings;
    try {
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
    const std::string user = ix->User();
    const std::string password = DecryptText(ix->Password(), fPasswordKey_.d, fPasswordKey_.n);
    const std::string wsdl = ix->WSDL();
    RunOnSession<LoginOutcome>(
        [settings, user, password, wsdl](TElo& elo) {
            elo.Logout();
            elo.SetUsername(user);
            elo.SetPassword(password);
            elo.SetIXUrl(wsdl);
            elo.SetHttpSettings(settings);
            LoginOutcome outcome;
            outcome.ok = elo.Login(outcome.error);
            if (outcome.ok) {
                std::string ignored;
                elo.readMasks(ignored);
                outcome.masks = elo.MaskList;
            }
            return outcome;
        },
        [this](LoginOutcome outcome) {
            eloLoggedIn_ = outcome.ok;
            ShowDestinationPath(pathWanted_);
            if (!outcome.ok) {
                Messages().Error(this, Q(outcome.error));
                SetIxLight(Light::Red);
                return;
            }
            // The grid's edits go into their profile before its lines are
            // read anew; no mask is chosen unless the profile's is listed.
            StoreMaskLines();
            masks_ = std::move(outcome.masks);
            {
                const QSignalBlocker quiet(cxCB_Mask);
                cxCB_Mask->clear();
                for (const TMaskEntry& mask : masks_)
                    cxCB_Mask->addItem(Q(mask.MaskName));
                cxCB_Mask->setCurrentIndex(-1);
            }
            ++maskLinesRequest_;
            SetMaskGridOwner({});
            cxG_Mask->setRowCount(0);
            if (const auto profile = SelectedProfile())
                FillMaskPage(*profile);
            SetIxLight(Light::Green);
        },
        {dxBarLB_IXConnect});
}

void TF_MainConfig::dxBarLB_SaveClick() {
    if (XMLDoc)
        SaveConfig();
}

void TF_MainConfig::ShowServiceState() {
    jobs_.Run<bool>([] { return IsServiceRunning(); },
                    [this](bool running) { SetServiceLight(running ? Light::Green : Light::Red); },
                    {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_ServiceStartClick() {
    if (Messages().Question(this, kSaveQuestion) && XMLDoc)
        SaveConfig();
    SetServiceLight(Light::Yellow);
    jobs_.Run<bool>([] { return StartServiceAndWait(); },
                    [this](bool running) { SetServiceLight(running ? Light::Green : Light::Red); },
                    {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_ServiceStopClick() {
    SetServiceLight(Light::Yellow);
    jobs_.Run<bool>([] { return StopServiceAndWait(); },
                    [this](bool) { SetServiceLight(Light::Red); }, {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_ServiceRestartClick() {
    if (Messages().Question(this, kSaveQuestion) && XMLDoc)
        SaveConfig();
    SetServiceLight(Light::Yellow);
    // Red between the two steps, as the service is down then.
    jobs_.Run<bool>([] { return StopServiceAndWait(); },
                    [this](bool stopped) {
                        SetServiceLight(Light::Red);
                        if (!stopped)
                            return;
                        SetServiceLight(Light::Yellow);
                        jobs_.Run<bool>([] { return StartServiceAndWait(); },
                                        [this](bool running) {
                                            SetServiceLight(running ? Light::Green : Light::Red);
                                        },
                                        {dxBarSI_Service});
                    },
                    {dxBarSI_Service});
}

void TF_MainConfig::dxBarB_OpenLogFoderClick() {
    if (!FConfig || !env_.openUrl)
        return;
    const std::string folder = Resolved(FConfig->Global()->Log()->Folder());
    if (FolderExists(folder))
        env_.openUrl(QUrl::fromLocalFile(Q(folder)));
}

void TF_MainConfig::dxBarB_ShowLogClick() {
    if (!FConfig)
        return;
    const QString folder = Q(Resolved(FConfig->Global()->Log()->Folder()));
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
    QString help;
    for (const QString& folder :
         {Q(FCurrentDirectory), program, QDir(program).filePath(QV_DATA_FROM_PROGRAM)}) {
        const QFileInfo candidate(QDir(folder), kHelpFile);
        if (candidate.isFile()) {
            help = candidate.absoluteFilePath();
            break;
        }
    }
    if (help.isEmpty()) {
        Messages().Error(this,
                         QStringLiteral("Die Datei \"qv_Inbridge.pdf\" wurde nicht gefunden!"));
        return;
    }
    if (!env_.openUrl || !env_.openUrl(QUrl::fromLocalFile(help)))
        Messages().Error(
            this, QStringLiteral("Die Datei \"qv_Inbridge.pdf\" konnte nicht geöffnet werden!"));
}

TDvApiWrapper* TF_MainConfig::David() {
    // The store's folder is a setting: a changed one opens a new session.
    const std::string root = FConfig ? Resolved(FConfig->Global()->David()->Root()) : std::string();
    if ((!Fdavid || root != davidRoot_) && env_.openDavid) {
        Fdavid.reset();
        Fdavid = env_.openDavid(root);
        davidRoot_ = root;
    }
    return Fdavid.get();
}

void TF_MainConfig::SetIxLight(Light light) {
    ixLight_ = light;
    dxBarLB_IXConnect->setIcon(LightIcon(light));
}

void TF_MainConfig::SetServiceLight(Light light) {
    serviceLight_ = light;
    dxBarSI_Service->setIcon(LightIcon(light));
}

void TF_MainConfig::closeEvent(QCloseEvent* event) {
    // FormCloseQuery: no question about unsaved changes; the sessions end.
    StorePendingEdits();
    if (env_.stopProfileTest)
        env_.stopProfileTest();
    jobs_.WaitForAll();
    Fdavid.reset();
    FELO->Logout();
    event->accept();
}

} // namespace qv
