// The profile editor of the main window: the profile list, the "Profile" tab
// of the ribbon and the page "Tobit".

#include "common/ParseInteger.h"
#include "common/TextCase.h"
#include "configurator/MessagePresenter.h"
#include "configurator/QtText.h"
#include "configurator/U_DvArcSelect.h"
#include "configurator/U_MainConfig.h"
#include "configurator/U_Profile.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/PopupEdit.h"
#include "david/U_DvApiWrapper.h"
#include "elo/U_ELO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace qv {

namespace {

const QString kDuplicateName =
    QStringLiteral("Es existiert bereits ein Profil mit diesem Namen.\r\nBitte vergeben Sie einen "
                   "eindeutigen Namen.");
const QString kDeleteQuestion = QStringLiteral("Wollen Sie das Profil löschen?");
const QString kChooseValidProcess =
    QStringLiteral("\r\nBitte wählen Sie unter \"Art\" eine gültige Art aus.");
// The entry of "Art" under which the filter of attachment names applies.
constexpr int kProcessAttachments = 2;

// Profile names match without regard to case and to surrounding blanks.
bool SameProfileName(const QString& a, const QString& b) {
    return SameTextNoCase(S(a.trimmed()), S(b.trimmed()));
}

// Hands a list's double clicks (anywhere on it, also off the entries) and key
// presses to the window.
class ListInput : public QObject {
public:
    ListInput(QTreeWidget* list, std::function<void()> doubleClick,
              std::function<bool(int key)> keyDown)
        : QObject(list), doubleClick_(std::move(doubleClick)), keyDown_(std::move(keyDown)) {
        // Mouse events of an item view arrive at its viewport and key presses at the list itself,
        // so the filter watches both; it is parented to the list and goes away with it.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A double click is swallowed wherever it lands, so the tree does none of its own
        // double-click handling.
        if (event->type() == QEvent::MouseButtonDblClick) {
            doubleClick_();
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return keyDown_(static_cast<QKeyEvent*>(event)->key());
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> doubleClick_;
    std::function<bool(int key)> keyDown_;
};

} // namespace

// Runs the name dialog modally and yields its text, or nothing when the dialog is cancelled.
std::optional<QString> TF_MainConfig::Environment::ShowProfileDialog(TF_Profil& dialog) {
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.E_Profil->text();
}

// The picker opens at the given path; on acceptance its chosen path is returned, on cancel
// nothing.
std::optional<QString> TF_MainConfig::Environment::ShowDavidPicker(TF_DvArchive& picker,
                                                                   const QString& start) {
    picker.SetArcPath(S(start));
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return Q(picker.ArcPath());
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
    connect(cxBarEI_Aktiv, &QCheckBox::toggled, this, &TF_MainConfig::cxBarEI_AktivChange);
    connect(cxBE_Source, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxBE_SourcePropertiesChange);
    connect(cxBE_Processed, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxBE_ProcessedPropertiesChange);
    // The error folder's field writes through the handler named cxButtonEdit1PropertiesChange.
    connect(cxBE_Error, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxButtonEdit1PropertiesChange);
    connect(cxBE_Source, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBE_SourcePropertiesButtonClick);
    connect(cxBE_Processed, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBE_ProcessedPropertiesButtonClick);
    connect(cxBE_Error, &ButtonEdit::ButtonClicked, this,
            &TF_MainConfig::cxBE_ErrorPropertiesButtonClick);
    connect(cxCB_Marker, &QComboBox::currentIndexChanged, this,
            &TF_MainConfig::cxCB_MarkerPropertiesChange);
    connect(cxCB_Delete, &QCheckBox::toggled, this, &TF_MainConfig::cxCB_DeletePropertiesChange);
    connect(cxPE_Filter, &ButtonEdit::TextChanged, this,
            &TF_MainConfig::cxPE_FilterPropertiesChange);
    // The filter object is owned by cxLV_RegEx as its QObject parent, so the bare new needs no
    // matching delete.
    new ListInput(
        cxLV_RegEx, [this] { cxLV_RegExDblClick(); },
        [this](int key) { return cxLV_RegExKeyDown(key); });
}

// The profile list.

void TF_MainConfig::FillProfileList(const std::optional<QString>& name) {
    {
        // Blocked so that clearing and refilling do not fire the selection handler once per entry.
        const QSignalBlocker quiet(cxBarEI_Profile);
        cxBarEI_Profile->clear();
        if (FConfig) {
            const auto profiles = FConfig->profiles();
            for (std::int32_t i = 0; i < profiles->Count(); ++i)
                cxBarEI_Profile->addItem(Q(profiles->profile(i)->name()));
        }
        // Resetting to -1 while still quiet makes the later setCurrentIndex a real change, so its
        // signal fills the pages even when the same index as before is chosen.
        cxBarEI_Profile->setCurrentIndex(-1);
    }
    // The first entry is the default, also when the given name is not found; an empty list gives
    // -1.
    int selected = cxBarEI_Profile->count() > 0 ? 0 : -1;
    // Example: entries "A" and "b" with name " B" select index 1, as names compare trimmed and
    // without case.
    if (name) {
        for (int i = 0; i < cxBarEI_Profile->count(); ++i)
            if (SameProfileName(cxBarEI_Profile->itemText(i), *name)) {
                selected = i;
                break;
            }
    }
    // The change of the selection fills the pages, unless the caller keeps
    // the combo box quiet.
    cxBarEI_Profile->setCurrentIndex(selected);
    // Going from -1 to -1 emits no signal, so the handler is called directly to clear the pages
    // for an empty list.
    if (selected < 0 && !cxBarEI_Profile->signalsBlocked())
        cxBarEI_ProfilePropertiesEditValueChanged();
}

QString TF_MainConfig::SelectedName() const {
    // With nothing selected an empty name is returned, which ProfileNamed maps to no profile.
    return cxBarEI_Profile->currentIndex() < 0 ? QString() : cxBarEI_Profile->currentText();
}

std::shared_ptr<IXMLProfileType> TF_MainConfig::SelectedProfile() const {
    return ProfileNamed(SelectedName());
}

std::shared_ptr<IXMLProfileType> TF_MainConfig::ProfileNamed(const QString& name) const {
    // Blank names never match; otherwise the first profile in stored order whose name matches is
    // returned.
    if (!FConfig || name.trimmed().isEmpty())
        return nullptr;
    const auto profiles = FConfig->profiles();
    for (std::int32_t i = 0; i < profiles->Count(); ++i) {
        auto profile = profiles->profile(i);
        if (SameProfileName(Q(profile->name()), name))
            return profile;
    }
    return nullptr;
}

bool TF_MainConfig::ProfileNameTaken(const QString& name) const {
    return ProfileNamed(name) != nullptr;
}

std::optional<QString> TF_MainConfig::AskProfileName(const std::optional<QString>& preset) {
    // Without the dialog or the environment's callback no name can be asked, which counts as a
    // cancel.
    if (!profileDialog_ || !env_.askProfileName)
        return std::nullopt;
    // Without a preset the field keeps whatever text it last held.
    if (preset)
        profileDialog_->E_Profil->setText(*preset);
    // A cancel or a name of only blanks both give no name.
    const auto entered = env_.askProfileName(*profileDialog_);
    if (!entered || entered->trimmed().isEmpty())
        return std::nullopt;
    // Blanks around a name would end up in the temporary folder's name.
    return entered->trimmed();
}

void TF_MainConfig::AppendNewProfile(const QString& name) {
    // New profiles start with kind 0, "Delete" set to no, four empty Tobit texts, ELO destination
    // 0 and mask value 1.
    const auto profile = FConfig->profiles()->Add();
    profile->SetName(S(name));
    profile->SetProcess(0);
    const auto tobit = profile->Tobit();
    tobit->SetDelete(YesNo(false));
    // Each member-function pointer is called on the Tobit node with an empty string, clearing
    // Source, Processed, Error and Filter alike.
    for (const auto store : {&IXMLTobitType::SetSource, &IXMLTobitType::SetProcessed,
                             &IXMLTobitType::SetError, &IXMLTobitType::SetFilter})
        (tobit.get()->*store)(std::string());
    const auto elo = profile->ELO();
    elo->SetDestinationObjId(0);
    elo->Mask()->SetValue(1);
}

void TF_MainConfig::ShowProfileCount() {
    const std::int32_t count = FConfig ? FConfig->profiles()->Count() : 0;
    statusCount_->setText(QStringLiteral("Profil Anzahl: ") + QString::number(count));
}

void TF_MainConfig::dxBarLB_NewClick() {
    if (!FConfig)
        return;
    if (const auto name = AskProfileName(std::nullopt)) {
        // The check runs before the profile is added, so a taken name leaves the configuration
        // unchanged.
        if (ProfileNameTaken(*name)) {
            Messages().Info(this, kDuplicateName);
        } else {
            AppendNewProfile(*name);
            // The list is refilled without a name, so it selects its first entry rather than the
            // new profile.
            FillProfileList();
        }
    }
    // The count is shown again also after a cancel or a refused name.
    ShowProfileCount();
}

void TF_MainConfig::dxBarLB_RenameClick() {
    const auto profile = SelectedProfile();
    if (!profile)
        return;
    const QString old = SelectedName();
    const auto name = AskProfileName(old);
    // A name that differs from the old one only in case or surrounding blanks returns here without
    // storing anything.
    if (!name || SameProfileName(*name, old))
        return;
    // The old name differs from the new one, so the renamed profile itself cannot make its new
    // name count as taken.
    if (ProfileNameTaken(*name)) {
        Messages().Info(this, kDuplicateName);
        return;
    }
    profile->SetName(S(*name));
    // Refilling with the new name keeps the renamed profile selected.
    FillProfileList(*name);
}

void TF_MainConfig::dxBarLB_KopierenClick() {
    const auto profile = SelectedProfile();
    if (!profile)
        return;
    // The copy takes the grids' edits along.
    StorePendingEdits();
    // The dialog opens with the source's name, which is taken, so the user must change it or get
    // the duplicate message.
    const auto name = AskProfileName(SelectedName());
    if (!name)
        return;
    if (ProfileNameTaken(*name)) {
        Messages().Info(this, kDuplicateName);
        return;
    }
    // AddCopy duplicates the selected profile's settings, after which only the copy's name is
    // replaced.
    FConfig->profiles()->AddCopy(*profile)->SetName(S(*name));
    FillProfileList();
}

void TF_MainConfig::dxBarLB_DeleteClick() {
    const QString name = SelectedName();
    // Nothing is deleted without a configuration, without a selection, or when the user declines
    // the question.
    if (!FConfig || name.isEmpty() || !Messages().Question(this, kDeleteQuestion))
        return;
    // From the last one: of two names that differ only in case, the later goes.
    const auto profiles = FConfig->profiles();
    for (std::int32_t i = profiles->Count() - 1; i >= 0; --i)
        if (SameProfileName(Q(profiles->profile(i)->name()), name)) {
            profiles->Delete(i);
            break;
        }
    FillProfileList();
    ShowProfileCount();
}

// Filling the pages for the selected profile.

void TF_MainConfig::cxBarEI_ProfilePropertiesEditValueChanged() {
    // The trimmed name is shown in the status bar and used for the lookup.
    const QString name = SelectedName().trimmed();
    statusProfile_->setText(QStringLiteral("Aktives Profil: ") + name);
    ShowProfileCount();
    if (const auto profile = ProfileNamed(name)) {
        FillProfilePages(*profile);
        return;
    }
    // No profile: the grids belong to none.
    StorePendingEdits();
    // No profile is found for an empty list or a name without a match; the pending edits are then
    // stored and the mask grid and the short-object grid get no owner.
    ++maskLinesRequest_;
    SetMaskGridOwner({});
    objShortGridProfile_ = {};
}

void TF_MainConfig::FillProfilePages(const IXMLProfileType& profile) {
    // The grids' edits go into the profile they were shown for first.
    StorePendingEdits();
    // Showing a value must not write it back.
    const QSignalBlocker quietProcess(cxBarEI_process);
    const QSignalBlocker quietActive(cxBarEI_Aktiv);
    const QSignalBlocker quietDelete(cxCB_Delete);
    FillProcess(profile);
    cxBarEI_Aktiv->setChecked(IsYes(profile.active()));
    const auto tobit = profile.Tobit();
    cxBE_Source->SetTextQuietly(Q(tobit->Source()));
    cxBE_Processed->SetTextQuietly(Q(tobit->Processed()));
    cxBE_Error->SetTextQuietly(Q(tobit->Error()));
    cxCB_Delete->setChecked(IsYes(tobit->Delete()));
    cxPE_Filter->SetTextQuietly(Q(tobit->Filter()));
    FillMarker(*tobit);
    // The ELO pages are filled last, after the Tobit page.
    FillEloPages(profile);
}

void TF_MainConfig::FillProcess(const IXMLProfileType& profile) {
    // A kind that "Art" does not offer is reported; the other pages are still
    // filled, so that none of them shows the previous profile's values.
    const QString about =
        QStringLiteral("Das Profil \"") + Q(profile.name()) + QStringLiteral("\"");
    // Stays -1 when reading the kind throws, so "Art" then shows no entry.
    int process = -1;
    try {
        process = profile.process();
        // Example: with three entries in "Art", a stored kind of 5 is reported and "Art" is
        // cleared.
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
    // Blocked by the caller, so clearing "Art" here does not write -1 back; the filter field is
    // only usable for kind 2.
    cxBarEI_process->setCurrentIndex(process);
    cxPE_Filter->setEnabled(process == kProcessAttachments);
}

void TF_MainConfig::FillMarker(const IXMLTobitType& tobit) {
    // While the flag is off, the index changes caused by clear and addItem do not write the
    // marker.
    FRefreshMarker = false;
    cxCB_Marker->clear();
    // Without the David wrapper the list stays empty and no marker is shown.
    if (const TDvApiWrapper* david = David())
        for (std::int32_t i = 0; i < david->MarkerCount(); ++i)
            cxCB_Marker->addItem(Q(david->getMarkerValue(i)));
    cxCB_Marker->setCurrentIndex(-1);
    // A marker that does not parse as an integer leaves no entry selected; a negative one such as
    // "-3" selects the first entry.
    if (cxCB_Marker->count() > 0)
        if (const auto marker = ParseInteger<std::int32_t>(tobit.Marker()))
            cxCB_Marker->setCurrentIndex(std::max(*marker, 0)); // beyond the list: none
    FRefreshMarker = true;
}

// The profile's attributes.

void TF_MainConfig::cxBarEI_processChange() {
    const auto profile = SelectedProfile();
    const int process = cxBarEI_process->currentIndex();
    // Index -1 means "Art" shows no valid kind, which is not written to the profile.
    if (!profile || process < 0)
        return;
    profile->SetProcess(process);
    cxPE_Filter->setEnabled(process == kProcessAttachments);
}

void TF_MainConfig::cxBarEI_AktivChange() {
    if (const auto profile = SelectedProfile())
        profile->SetActive(YesNo(cxBarEI_Aktiv->isChecked()));
}

// The page "Tobit".

void TF_MainConfig::StoreTobitText(void (IXMLTobitType::*store)(const std::string&),
                                   const QString& text) {
    // Without a selected profile the edit is not stored anywhere.
    if (const auto profile = SelectedProfile())
        (profile->Tobit().get()->*store)(S(text));
}

void TF_MainConfig::cxBE_SourcePropertiesChange() {
    StoreTobitText(&IXMLTobitType::SetSource, cxBE_Source->Text());
}

void TF_MainConfig::cxBE_ProcessedPropertiesChange() {
    StoreTobitText(&IXMLTobitType::SetProcessed, cxBE_Processed->Text());
}

void TF_MainConfig::cxButtonEdit1PropertiesChange() {
    StoreTobitText(&IXMLTobitType::SetError, cxBE_Error->Text());
}

void TF_MainConfig::PickDavidFolder(ButtonEdit* field,
                                    void (IXMLTobitType::*store)(const std::string&)) {
    // Without a selection, the picker dialog or the environment's callback the button does
    // nothing.
    const auto profile = SelectedProfile();
    if (!profile || !archiveDialog_ || !env_.pickDavidFolder)
        return;
    // Every folder field starts at the source folder.
    const auto tobit = profile->Tobit();
    // On cancel neither the profile nor the field changes.
    if (const auto path = env_.pickDavidFolder(*archiveDialog_, Q(tobit->Source()))) {
        (tobit.get()->*store)(S(*path));
        // Set quietly because the value is already stored; the text-changed handler would store it
        // again.
        field->SetTextQuietly(*path);
    }
}

void TF_MainConfig::cxBE_SourcePropertiesButtonClick() {
    PickDavidFolder(cxBE_Source, &IXMLTobitType::SetSource);
}

void TF_MainConfig::cxBE_ProcessedPropertiesButtonClick() {
    PickDavidFolder(cxBE_Processed, &IXMLTobitType::SetProcessed);
}

void TF_MainConfig::cxBE_ErrorPropertiesButtonClick() {
    PickDavidFolder(cxBE_Error, &IXMLTobitType::SetError);
}

void TF_MainConfig::cxCB_MarkerPropertiesChange() {
    // The combo's index is stored as decimal text; FillMarker turns the flag off while it refills
    // the list.
    if (FRefreshMarker)
        StoreTobitText(&IXMLTobitType::SetMarker, QString::number(cxCB_Marker->currentIndex()));
}

void TF_MainConfig::cxCB_DeletePropertiesChange() {
    // The checkbox state is stored through the same yes/no conversion that FillProfilePages reads
    // back with IsYes.
    StoreTobitText(&IXMLTobitType::SetDelete, Q(YesNo(cxCB_Delete->isChecked())));
}

void TF_MainConfig::cxPE_FilterPropertiesChange() {
    StoreTobitText(&IXMLTobitType::SetFilter, cxPE_Filter->Text());
}

void TF_MainConfig::cxLV_RegExDblClick() {
    TakeRegExFromList();
}

bool TF_MainConfig::cxLV_RegExKeyDown(int key) {
    // Both the main Return key and the keypad's Enter take the entry; other keys are handed on to
    // the list.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    TakeRegExFromList();
    return true;
}

void TF_MainConfig::TakeRegExFromList() {
    const QList<QTreeWidgetItem*> selected = cxLV_RegEx->selectedItems();
    // The field's change writes Filter.
    cxPE_Filter->Edit()->setText(selected.isEmpty() ? QString() : selected.front()->text(0));
    cxPE_Filter->ClosePopup();
}

} // namespace qv
