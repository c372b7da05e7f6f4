/*
 * Shows two labelled text fields, the Automation Services address and the script name, and binds
 * each to the ELO part of the profile that is selected. Typing writes straight into that profile
 * through `settings_`, and `Fill` only puts a profile's values into the fields.
 */
#include "configurator/AutomationServicesPage.h"

#include "configurator/ProfileList.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

namespace qv {

namespace {

std::shared_ptr<IXMLELOType> EloOf(const IXMLProfileType& profile) {
    return profile.ELO();
}

QLineEdit* NewTextField(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

// The getter captures `profiles` by reference and asks for the selected profile at each use, so
// the list must outlive this page and edits always reach the profile selected at that moment.
AutomationServicesPage::AutomationServicesPage(const ProfileList& profiles,
                                               SettingBindings<IXMLProfileType>::EditNotice edited,
                                               QWidget* parent)
    : QWidget(parent), settings_([&profiles] { return profiles.Selected(); }, std::move(edited)) {
    setObjectName(QStringLiteral("cxTS_AS"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("URL für AS"), this));
    cxTE_ASURL = NewTextField("cxTE_ASURL", this);
    cxTE_ASURL->setPlaceholderText(QStringLiteral("http://localhost:8080/as-archiv"));
    layout->addWidget(cxTE_ASURL);
    layout->addWidget(new QLabel(QStringLiteral("Name des AS Skripts"), this));
    cxTE_ASName = NewTextField("cxTE_ASName", this);
    layout->addWidget(cxTE_ASName);
    layout->addStretch(1);

    // Each field pairs `EloOf`, which reaches the profile's ELO part, with that part's getter and
    // setter.
    settings_.Text(cxTE_ASURL, Field(EloOf, &IXMLELOType::ASURL, &IXMLELOType::SetASURL));
    settings_.Text(cxTE_ASName, Field(EloOf, &IXMLELOType::ASScript, &IXMLELOType::SetASScript));
}

void AutomationServicesPage::Fill(const IXMLProfileType& profile) {
    settings_.Fill(profile);
}

} // namespace qv
