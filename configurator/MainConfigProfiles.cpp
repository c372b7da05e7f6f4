// The profile editor of the main window: the "Profile" tab of the ribbon
// (new, rename, copy, delete, the selected profile, its kind and whether it
// is active) and the filling of the pages for the selected profile.

#include "configurator/AutomationServicesPage.h"
#include "configurator/MaskPage.h"
#include "configurator/MessagePresenter.h"
#include "configurator/ObjShortPage.h"
#include "configurator/ProfileList.h"
#include "configurator/QtText.h"
#include "configurator/TobitPage.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_MainConfig.h"
#include "configurator/U_Profile.h"
#include "david/U_DvApiWrapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace qv {

namespace {

const QString kDuplicateName =
    QStringLiteral("Es existiert bereits ein Profil mit diesem Namen.\r\nBitte vergeben Sie einen "
                   "eindeutigen Namen.");
const QString kDeleteQuestion = QStringLiteral("Wollen Sie das Profil löschen?");
const QString kChooseValidProcess =
    QStringLiteral("\r\nBitte wählen Sie unter \"Art\" eine gültige Art aus.");

std::shared_ptr<IXMLMaskType> MaskOf(const IXMLProfileType& profile) {
    return profile.ELO()->Mask();
}

} // namespace

std::optional<QString> TF_MainConfig::Environment::ShowProfileDialog(TF_Profil& dialog) {
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.E_Profil->text();
}

std::optional<QString> TF_MainConfig::Environment::ShowDavidPicker(TF_DvArchive& picker,
                                                                   const QString& start) {
    picker.SetArcPath(S(start));
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return Q(picker.ArcPath());
}

void TF_MainConfig::BindProfileSettings() {
    profileSettings_.Flag(cxBarEI_Aktiv,
                          Field(&IXMLProfileType::active, &IXMLProfileType::SetActive));
    profileSettings_.Flag(cxCB_Kommentar, Field(MaskOf, &IXMLMaskType::commentAsStickyNote,
                                                &IXMLMaskType::SetCommentAsStickyNote));
    profileSettings_.Flag(cxCB_Zusatztext, Field(MaskOf, &IXMLMaskType::BodyTextAsAdditionaltext,
                                                 &IXMLMaskType::SetBodyTextAsAdditionaltext));
}

void TF_MainConfig::ConnectProfileHandlers() {
    connect(dxBarLB_New, &QToolButton::clicked, this, &TF_MainConfig::dxBarLB_NewClick);
    connect(dxBarLB_Rename, &QToolButton::clicked, this, &TF_MainConfig::dxBarLB_RenameClick);
    connect(dxBarLB_Kopieren, &QToolButton::clicked, this, &TF_MainConfig::dxBarLB_KopierenClick);
    connect(dxBarLB_Delete, &QToolButton::clicked, this, &TF_MainConfig::dxBarLB_DeleteClick);
    connect(btnTestProfile_, &QToolButton::clicked, this, &TF_MainConfig::TestProfileClick);
    connect(cxBarEI_Profile, &QComboBox::currentIndexChanged, this,
            &TF_MainConfig::cxBarEI_ProfilePropertiesEditValueChanged);
    connect(cxBarEI_process, &QComboBox::currentIndexChanged, this,
            &TF_MainConfig::cxBarEI_processChange);
}

// The profile list.

void TF_MainConfig::FillProfileList(const std::optional<QString>& name) {
    // The change of the selection fills the pages, unless the caller keeps
    // the combo box quiet.
    if (!profiles_->Fill(name) && !cxBarEI_Profile->signalsBlocked())
        cxBarEI_ProfilePropertiesEditValueChanged();
}

std::optional<QString> TF_MainConfig::AskProfileName(const std::optional<QString>& preset) {
    if (!profileDialog_ || !env_.askProfileName)
        return std::nullopt;
    if (preset)
        profileDialog_->E_Profil->setText(*preset);
    const auto entered = env_.askProfileName(*profileDialog_);
    if (!entered || entered->trimmed().isEmpty())
        return std::nullopt;
    // Blanks around a name would end up in the temporary folder's name.
    return entered->trimmed();
}

void TF_MainConfig::ShowProfileCount() {
    statusCount_->setText(QStringLiteral("Profil Anzahl: ") + QString::number(profiles_->Count()));
}

void TF_MainConfig::dxBarLB_NewClick() {
    if (!FConfig)
        return;
    if (const auto name = AskProfileName(std::nullopt)) {
        if (profiles_->NameTaken(*name)) {
            Messages().Info(this, kDuplicateName);
        } else {
            document_.Write([&](IXMLQvInbridgeType&) { profiles_->AddNew(*name); });
            // The new profile is the one to edit next.
            FillProfileList(*name);
        }
    }
    ShowProfileCount();
}

void TF_MainConfig::dxBarLB_RenameClick() {
    const auto profile = profiles_->Selected();
    if (!profile)
        return;
    const QString old = profiles_->SelectedName();
    const auto name = AskProfileName(old);
    if (!name || ProfileList::SameName(*name, old))
        return;
    if (profiles_->NameTaken(*name)) {
        Messages().Info(this, kDuplicateName);
        return;
    }
    profileSettings_.Write([&](IXMLProfileType& renamed) { renamed.SetName(S(*name)); });
    FillProfileList(*name);
}

void TF_MainConfig::dxBarLB_KopierenClick() {
    const auto profile = profiles_->Selected();
    if (!profile)
        return;
    // The copy takes the grids' edits along.
    StorePendingEdits();
    const auto name = AskProfileName(profiles_->SelectedName());
    if (!name)
        return;
    if (profiles_->NameTaken(*name)) {
        Messages().Info(this, kDuplicateName);
        return;
    }
    document_.Write([&](IXMLQvInbridgeType& config) {
        config.profiles()->AddCopy(*profile)->SetName(S(*name));
    });
    // The copy is the one to edit next.
    FillProfileList(*name);
}

void TF_MainConfig::dxBarLB_DeleteClick() {
    const QString name = profiles_->SelectedName();
    if (!FConfig || name.isEmpty() || !Messages().Question(this, kDeleteQuestion))
        return;
    document_.Write([&](IXMLQvInbridgeType&) { profiles_->Delete(name); });
    FillProfileList();
    ShowProfileCount();
}

// Filling the pages for the selected profile.

void TF_MainConfig::cxBarEI_ProfilePropertiesEditValueChanged() {
    const QString name = profiles_->SelectedName().trimmed();
    statusProfile_->setText(QStringLiteral("Aktives Profil: ") + name);
    ShowProfileCount();
    EnableProfileControls();
    if (const auto profile = profiles_->Named(name)) {
        FillProfilePages(*profile);
        return;
    }
    // No profile: the grids belong to none.
    StorePendingEdits();
    maskPage_->ShowNoProfile();
    objShortPage_->ShowNoProfile();
}

void TF_MainConfig::EnableProfileControls() {
    // What edits or acts on the selected profile takes no input without one:
    // nothing would be stored. "Profil testen" says so itself.
    const bool selected = profiles_->Selected() != nullptr;
    QWidget* const controls[] = {dxBarLB_Rename, dxBarLB_Kopieren, dxBarLB_Delete, cxBarEI_process,
                                 cxBarEI_Aktiv,  tobitPage_,       maskPage_,      cxTS_Zusatz,
                                 objShortPage_,  asPage_};
    for (QWidget* control : controls)
        control->setEnabled(selected);
    dxBarLB_New->setEnabled(FConfig != nullptr);
}

void TF_MainConfig::FillProfilePages(const IXMLProfileType& profile) {
    // The grids' edits go into the profile they were shown for first.
    StorePendingEdits();
    FillProcess(profile);
    profileSettings_.Fill(profile);
    tobitPage_->Fill(profile);
    FillEloPages(profile);
}

void TF_MainConfig::FillProcess(const IXMLProfileType& profile) {
    // A kind that "Art" does not offer is reported; the other pages are still
    // filled, so that none of them shows the previous profile's values.
    const QString about =
        QStringLiteral("Das Profil \"") + Q(profile.name()) + QStringLiteral("\"");
    int process = -1;
    try {
        process = profile.process();
        if (process < 0 || process >= cxBarEI_process->count()) {
            Messages().Error(this, about + QStringLiteral(" hat die unbekannte Art ") +
                                       QString::number(process) + QStringLiteral(".") +
                                       kChooseValidProcess);
            process = -1;
        }
    } catch (const ConfigError& e) {
        Messages().Error(this, about + QStringLiteral(" hat keine lesbare Art: ") + Q(e.what()) +
                                   kChooseValidProcess);
    }
    // Showing the kind must not write it back.
    const QSignalBlocker quiet(cxBarEI_process);
    cxBarEI_process->setCurrentIndex(process);
    tobitPage_->ShowProcess(process);
}

void TF_MainConfig::cxBarEI_processChange() {
    const auto profile = profiles_->Selected();
    const int process = cxBarEI_process->currentIndex();
    if (!profile || process < 0)
        return;
    profileSettings_.Write([process](IXMLProfileType& changed) { changed.SetProcess(process); });
    tobitPage_->ShowProcess(process);
}

// What the page "Tobit" asks of the window.

std::optional<QString> TF_MainConfig::PickDavidFolder(const QString& start) {
    if (!archiveDialog_ || !env_.pickDavidFolder)
        return std::nullopt;
    return env_.pickDavidFolder(*archiveDialog_, start);
}

QStringList TF_MainConfig::MarkerNames() {
    QStringList names;
    if (const TDvApiWrapper* david = David())
        for (std::int32_t i = 0; i < david->MarkerCount(); ++i)
            names.append(Q(david->getMarkerValue(i)));
    return names;
}

} // namespace qv
