// The profile editor of the main window: the profile list, the "Profile" tab
// of the ribbon and the page "Tobit".

#include "configurator/MessagePresenter.h"
#include "configurator/U_MainConfig.h"
#include "configurator/widgets/ButtonEdit.h"
#include "configurator/widgets/PopupEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace qv {

void TF_MainConfig::ConnectProfileHandlers() {}

void TF_MainConfig::FillProfileList(const std::optional<QString>& name) {
    cxBarEI_Profile->clear();
    if (!FConfig)
        return;
    const auto profiles = FConfig->profiles();
    for (std::int32_t i = 0; i < profiles->Count(); ++i)
        cxBarEI_Profile->addItem(QString::fromStdString(profiles->profile(i)->name()));
    if (name)
        cxBarEI_Profile->setCurrentText(*name);
}

std::shared_ptr<IXMLProfileType> TF_MainConfig::SelectedProfile() const {
    return nullptr;
}

void TF_MainConfig::ShowProfileCount() {}
void TF_MainConfig::FillEloPages(const IXMLProfileType&) {}
void TF_MainConfig::dxBarLB_NewClick() {}
void TF_MainConfig::dxBarLB_RenameClick() {}
void TF_MainConfig::dxBarLB_KopierenClick() {}
void TF_MainConfig::dxBarLB_DeleteClick() {}
void TF_MainConfig::cxBarEI_ProfilePropertiesEditValueChanged() {}
void TF_MainConfig::cxBarEI_processChange() {}
void TF_MainConfig::cxBarEI_AktivChange() {}
void TF_MainConfig::cxBE_SourcePropertiesChange() {}
void TF_MainConfig::cxBE_ProcessedPropertiesChange() {}
void TF_MainConfig::cxButtonEdit1PropertiesChange() {}
void TF_MainConfig::cxBE_SourcePropertiesButtonClick() {}
void TF_MainConfig::cxBE_ProcessedPropertiesButtonClick() {}
void TF_MainConfig::cxBE_ErrorPropertiesButtonClick() {}
void TF_MainConfig::cxCB_MarkerPropertiesChange() {}
void TF_MainConfig::cxCB_DeletePropertiesChange() {}
void TF_MainConfig::cxPE_FilterPropertiesChange() {}
void TF_MainConfig::cxLV_RegExDblClick() {}
void TF_MainConfig::cxLV_RegExKeyDown() {}
void TF_MainConfig::TakeRegExFromList() {}

} // namespace qv
