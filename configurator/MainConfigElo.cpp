// The page "ELO" of the main window: its four pages, with the choices of the
// fields that fill a mask line or the short name, and the page "Zusatz": the
// target folder and the flags.

#include "common/U_misc.h"
#include "config/FieldNames.h"
#include "configurator/AutomationServicesPage.h"
#include "configurator/MaskPage.h"
#include "configurator/MessagePresenter.h"
#include "configurator/ObjShortPage.h"
#include "configurator/QtText.h"
#include "configurator/U_MainConfig.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/CheckLabel.h"
#include "configurator/widgets/ElidedLabel.h"
#include "elo/U_ELO.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qv {

namespace {

// The fields of a David entry that fill a mask line or the short name, after
// an empty choice.
QStringList FieldChoices() {
    QStringList choices{QString()};
    for (const FieldName& field : kFieldNames)
        choices << Q(std::string(field.name));
    return choices;
}

// The short name's list: the same fields, then three further empty entries.
QStringList ObjShortChoices() {
    return FieldChoices() << QString() << QString() << QString();
}

// What looking up the target folder brings back from the worker thread.
struct PathOutcome {
    bool loggedIn = false;
    std::optional<TEloEntry> entry;
    std::string path;
    std::string error;
};

QString PathText(const PathOutcome& outcome) {
    if (!outcome.loggedIn)
        return QStringLiteral("Nicht am Indexserver angemeldet.");
    if (!outcome.error.empty())
        return QStringLiteral("Fehler: ") + Q(outcome.error);
    if (!outcome.entry)
        return QStringLiteral("Kein Eintrag mit dieser ObjId im Archiv.");
    const QString where =
        Q(outcome.entry->name) + (outcome.path.empty() ? QString() : " (" + Q(outcome.path) + ")");
    return outcome.entry->isFolder ? where : QStringLiteral("Ein Dokument, kein Ordner: ") + where;
}

// The stored target folder; `otherwise` when it is not a number.
std::int32_t TargetOf(const IXMLELOType& elo, std::int32_t otherwise) {
    try {
        return elo.DestinationObjId();
    } catch (const ConfigError&) {
        return otherwise;
    }
}

// The target folder's id as the field shows it: none (-1) is empty.
QString ObjIdText(std::int32_t id) {
    return id == -1 ? QString() : QString::number(id);
}

int DigitsIn(const QString& text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }));
}

// Why the target field does not store `typed` as it stands (the digits of a
// longer text, the stored id kept for a number too large), or why the id
// `stored` names no folder; empty when it does. Whether a folder of that id
// exists, the label of its path says.
QString ObjIdReason(const QString& typed, std::int32_t stored, bool tooLarge) {
    if (tooLarge) {
        QString digits = typed;
        digits.removeIf([](QChar c) { return !c.isDigit(); });
        return QStringLiteral("Die ObjId %1 ist zu groß; es bleibt %2.")
            .arg(digits, stored == -1 ? QStringLiteral("keine") : ObjIdText(stored));
    }
    const bool onlyDigits = DigitsIn(typed) == typed.size();
    if (!onlyDigits && stored > 0)
        return QStringLiteral("Eine ObjId besteht nur aus Ziffern; übernommen ist %1.").arg(stored);
    if (!onlyDigits)
        return QStringLiteral("Eine ObjId besteht nur aus Ziffern; es ist kein Ablageordner "
                              "eingetragen.");
    if (stored == -1)
        return QStringLiteral("Es ist kein Ablageordner eingetragen.");
    if (stored <= 0)
        return QStringLiteral("Die ObjId %1 bezeichnet keinen Ordner.").arg(stored);
    return {};
}

} // namespace

// Building the pages.

QTabWidget* TF_MainConfig::BuildEloPages() {
    cxPC_EloPages = new QTabWidget(cxPC_ELO);
    cxPC_EloPages->setObjectName(QStringLiteral("cxPC_EloPages"));
    maskPage_ = new MaskPage(
        FieldChoices(), *profiles_, session_, [this] { NoteEdit(); }, this);
    cxPC_EloPages->addTab(maskPage_, QStringLiteral("Maske"));
    cxPC_EloPages->addTab(BuildZusatzPage(), QStringLiteral("Zusatz"));
    objShortPage_ = new ObjShortPage(
        ObjShortChoices(), *profiles_, [this] { NoteEdit(); }, this);
    cxPC_EloPages->addTab(objShortPage_, QStringLiteral("Kurzbezeichnung"));
    asPage_ = new AutomationServicesPage(
        *profiles_, [this] { NoteEdit(); }, this);
    cxPC_EloPages->addTab(asPage_, QStringLiteral("Automation Services"));
    return cxPC_EloPages;
}

QWidget* TF_MainConfig::BuildZusatzPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("cxTS_Zusatz"));
    cxTS_Zusatz = page;
    auto* layout = new QVBoxLayout(page);
    auto* caption = new QLabel(QStringLiteral("ObjId des Ablageordners"), page);
    layout->addWidget(caption);
    auto* target = new QHBoxLayout;
    cxBE_DestinationObjId = new ButtonEdit(QStringLiteral("cxBE_DestinationObjId"), page);
    cxBE_DestinationObjId->setFixedWidth(166);
    caption->setBuddy(cxBE_DestinationObjId);
    target->addWidget(cxBE_DestinationObjId);
    // The folder's path may be long: it loses its middle, not the window its
    // width.
    cxL_DestinationPath = new ElidedLabel(Qt::ElideMiddle, page);
    cxL_DestinationPath->setObjectName(QStringLiteral("cxL_DestinationPath"));
    target->addWidget(cxL_DestinationPath, 1);
    layout->addLayout(target);
    objIdCheck_ = new CheckLabel(QStringLiteral("objIdCheck"), page);
    layout->addWidget(objIdCheck_);
    cxCB_Kommentar = new QCheckBox(QStringLiteral("Tobit Kommentar als Haftnotiz"), page);
    cxCB_Kommentar->setObjectName(QStringLiteral("cxCB_Kommentar"));
    layout->addWidget(cxCB_Kommentar);
    cxCB_Zusatztext =
        new QCheckBox(QStringLiteral("eMail Body Text in Zusatztext übernehmen"), page);
    cxCB_Zusatztext->setObjectName(QStringLiteral("cxCB_Zusatztext"));
    layout->addWidget(cxCB_Zusatztext);
    layout->addStretch(1);
    return page;
}

void TF_MainConfig::ConnectEloHandlers() {
    connect(cxBE_DestinationObjId, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxBE_DestinationObjIdPropertiesChange);
    connect(cxBE_DestinationObjId, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBE_DestinationObjIdPropertiesButtonClick);
    connect(cxPC_EloPages, &QTabWidget::currentChanged, this, &TF_MainConfig::cxPC_EloPagesChange);
}

// Filling the pages for the selected profile.

bool TF_MainConfig::LoginRunning() const {
    // The connection test disables its button until its result is applied.
    return !dxBarLB_IXConnect->isEnabledTo(this);
}

void TF_MainConfig::FillEloPages(const IXMLProfileType& profile) {
    objShortPage_->Fill(profile);
    asPage_->Fill(profile);
    maskPage_->Fill(profile);
    // The target does not depend on the mask: the field never shows another
    // profile's folder, into which a typed digit would then be written.
    ShowDestinationObjId(TargetOf(*profile.ELO(), -1));
}

void TF_MainConfig::StorePendingEdits() {
    maskPage_->StoreMaskLines();
    objShortPage_->cxTS_ObjShortExit();
}

void TF_MainConfig::cxPC_EloPagesChange() {
    if (shownEloPage_ == objShortPage_)
        objShortPage_->cxTS_ObjShortExit();
    shownEloPage_ = cxPC_EloPages->currentWidget();
}

// The page "Zusatz".

void TF_MainConfig::ShowDestinationObjId(std::int32_t id) {
    cxBE_DestinationObjId->SetTextQuietly(ObjIdText(id));
    objIdCheck_->ShowReason(ObjIdReason(ObjIdText(id), id, false));
    ShowDestinationPath(id);
}

void TF_MainConfig::cxBE_DestinationObjIdPropertiesChange() {
    const auto profile = profiles_->Selected();
    if (!profile)
        return;
    QLineEdit* edit = cxBE_DestinationObjId->Edit();
    const QString typed = edit->text();
    std::int32_t id = -1;
    bool tooLarge = false;
    try {
        id = ExtractNumber(S(typed));
    } catch (const std::out_of_range&) {
        id = TargetOf(*profile->ELO(), -1); // too many digits: the stored id stays
        tooLarge = true;
    }
    const QString shown = ObjIdText(id);
    if (shown != typed) {
        const int cursor = DigitsIn(typed.left(edit->cursorPosition()));
        cxBE_DestinationObjId->SetTextQuietly(shown);
        edit->setCursorPosition(std::min(cursor, static_cast<int>(shown.size())));
    }
    objIdCheck_->ShowReason(ObjIdReason(typed, id, tooLarge));
    if (tooLarge)
        return;
    profileSettings_.Write(
        [id](IXMLProfileType& target) { target.ELO()->SetDestinationObjId(id); });
    ShowDestinationPath(id);
}

void TF_MainConfig::ShowDestinationPath(std::int32_t id) {
    pathWanted_ = id;
    if (id <= 0) {
        cxL_DestinationPath->clear();
        return;
    }
    // One lookup at a time; the one running starts the latest wanted.
    if (pathLookupRunning_)
        return;
    pathLookupRunning_ = true;
    session_.Run<PathOutcome>(
        [id](TElo& elo) {
            PathOutcome outcome;
            outcome.loggedIn = elo.Connected();
            if (!outcome.loggedIn)
                return outcome;
            outcome.entry = elo.ReadEntry(id, outcome.error);
            if (outcome.entry) {
                std::string ignored;
                outcome.path = elo.ReadEntryPath(id, ignored);
            }
            return outcome;
        },
        [this, id](PathOutcome outcome) {
            pathLookupRunning_ = false;
            if (pathWanted_ != id) {
                ShowDestinationPath(pathWanted_);
                return;
            }
            cxL_DestinationPath->setText(PathText(outcome));
        });
}

void TF_MainConfig::cxBE_DestinationObjIdPropertiesButtonClick() {
    const auto profile = profiles_->Selected();
    if (!profile)
        return;
    const auto elo = profile->ELO();
    if (const auto id = ChooseEloFolder(TargetOf(*elo, 0)); id && *id > 0) {
        profileSettings_.Write(
            [id](IXMLProfileType& target) { target.ELO()->SetDestinationObjId(*id); });
        ShowDestinationObjId(*id);
    }
    raise();
    activateWindow();
}

} // namespace qv
