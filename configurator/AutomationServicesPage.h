#pragma once
// AutomationServicesPage: the page "Automation Services" of the main window,
// the address of the ELO Automation Services and the script the selected
// profile's documents are handed to. Every edit goes into the selected
// profile at once.

#include "config/config.h"
#include "configurator/SettingBindings.h"

#include <QWidget>

class QLineEdit;

namespace qv {

class ProfileList;

class AutomationServicesPage : public QWidget {
    Q_OBJECT
public:
    // `edited` is told of every edit that goes into a profile.
    AutomationServicesPage(const ProfileList& profiles,
                           SettingBindings<IXMLProfileType>::EditNotice edited, QWidget* parent);

    // Shows `profile`; writes nothing.
    void Fill(const IXMLProfileType& profile);

private:
    SettingBindings<IXMLProfileType> settings_;

    QLineEdit* cxTE_ASURL = nullptr;
    QLineEdit* cxTE_ASName = nullptr;
};

} // namespace qv
