// "Profil testen" of the main window: the service runs the selected profile
// in its test mode on the document as "Speichern" would write it, without
// saving it; the report shows in its own dialog.

#include "common/ErrorText.h"
#include "configurator/MessagePresenter.h"
#include "configurator/ProfileList.h"
#include "configurator/ProfileTestDialog.h"
#include "configurator/QtText.h"
#include "configurator/U_MainConfig.h"

#include <QToolButton>

namespace qv {

void TF_MainConfig::TestProfileClick() {
    const auto profile = profiles_->Selected();
    if (!XMLDoc || !profile) {
        Messages().Info(this, QStringLiteral("Bitte wählen Sie zuerst ein Profil aus."));
        return;
    }
    if (!env_.runProfileTest)
        return;
    StorePendingEdits();
    std::string xml;
    try {
        xml = XMLDoc->SaveToText();
    } catch (const std::exception& e) {
        Messages().Error(this, QStringLiteral("Die Einstellungen konnten nicht für den Test "
                                              "aufbereitet werden:\n") +
                                   Q(ErrorText(e)));
        return;
    }
    const std::string name = profile->name();
    jobs_.Run<ProfileTestResult>(
        [run = env_.runProfileTest, xml = std::move(xml), name] { return run(xml, name); },
        [this, name](ProfileTestResult result) { ShowProfileTest(result, Q(name)); },
        {btnTestProfile_});
}

void TF_MainConfig::ShowProfileTest(const ProfileTestResult& result, const QString& profileName) {
    if (!result.report) {
        Messages().Error(this, Q(result.error));
        return;
    }
    auto* dialog = new ProfileTestDialog(*result.report, profileName, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace qv
