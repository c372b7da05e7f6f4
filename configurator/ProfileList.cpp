/*
 * Keeps a combo box in step with the profiles of the loaded document and looks profiles up by name
 * or by element. Every lookup walks the document's profile list afresh. The box supplies only the
 * selected name, which Selected turns back into a profile through Named. config_ refers to the
 * owner's pointer, so a document loaded later is seen without building a new ProfileList.
 */
#include "configurator/ProfileList.h"

#include "common/TextCase.h"
#include "configurator/QtText.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace qv {

ProfileList::ProfileList(QComboBox& box, const std::shared_ptr<IXMLQvInbridgeType>& config)
    : box_(box), config_(config) {}

bool ProfileList::SameName(const QString& a, const QString& b) {
    // Both names are trimmed and compared without case; for example, " Rechnung" and "rechnung "
    // match.
    return SameTextNoCase(S(a.trimmed()), S(b.trimmed()));
}

bool ProfileList::Fill(const std::optional<QString>& name) {
    {
        // While the box is blocked, clearing and adding items send no signals. Setting index -1
        // before the blocker ends makes the final setCurrentIndex a change the box reports, even
        // when it selects index 0 again.
        const QSignalBlocker quiet(box_);
        box_.clear();
        if (config_) {
            const auto profiles = config_->profiles();
            for (std::int32_t i = 0; i < profiles->Count(); ++i)
                box_.addItem(Q(profiles->profile(i)->name()));
        }
        box_.setCurrentIndex(-1);
    }
    // With no matching name the first entry is chosen; an empty box keeps -1, and Fill returns
    // false.
    int selected = box_.count() > 0 ? 0 : -1;
    if (name) {
        for (int i = 0; i < box_.count(); ++i)
            if (SameName(box_.itemText(i), *name)) {
                selected = i;
                break;
            }
    }
    box_.setCurrentIndex(selected);
    return selected >= 0;
}

QString ProfileList::SelectedName() const {
    return box_.currentIndex() < 0 ? QString() : box_.currentText();
}

std::shared_ptr<IXMLProfileType> ProfileList::Selected() const {
    return Named(SelectedName());
}

std::shared_ptr<IXMLProfileType> ProfileList::Named(const QString& name) const {
    if (!config_ || name.trimmed().isEmpty())
        return nullptr;
    const auto profiles = config_->profiles();
    for (std::int32_t i = 0; i < profiles->Count(); ++i) {
        auto profile = profiles->profile(i);
        if (SameName(Q(profile->name()), name))
            return profile;
    }
    return nullptr;
}

bool ProfileList::NameTaken(const QString& name) const {
    return Named(name) != nullptr;
}

std::shared_ptr<IXMLProfileType> ProfileList::OfNode(const pugi::xml_node& node) const {
    if (!config_ || !node)
        return nullptr;
    const auto profiles = config_->profiles();
    for (std::int32_t i = 0; i < profiles->Count(); ++i)
        if (auto profile = profiles->profile(i); profile->Node() == node)
            return profile;
    return nullptr;
}

std::int32_t ProfileList::Count() const {
    return config_ ? config_->profiles()->Count() : 0;
}

void ProfileList::AddNew(const QString& name) {
    // A new profile gets process 0, deletion off, empty source, processed, error and filter texts,
    // destination 0 and mask 1.
    const auto profile = config_->profiles()->Add();
    profile->SetName(S(name));
    profile->SetProcess(0);
    const auto tobit = profile->Tobit();
    tobit->SetDelete(YesNo(false));
    for (const auto store : {&IXMLTobitType::SetSource, &IXMLTobitType::SetProcessed,
                             &IXMLTobitType::SetError, &IXMLTobitType::SetFilter})
        (tobit.get()->*store)(std::string());
    const auto elo = profile->ELO();
    elo->SetDestinationObjId(0);
    elo->Mask()->SetValue(1);
}

void ProfileList::Delete(const QString& name) {
    const auto profiles = config_->profiles();
    // Searching from the end means that, of two names equal but for case or blanks, the later one
    // is deleted; each call deletes at most one profile.
    for (std::int32_t i = profiles->Count() - 1; i >= 0; --i)
        if (SameName(Q(profiles->profile(i)->name()), name)) {
            profiles->Delete(i);
            return;
        }
}

} // namespace qv
