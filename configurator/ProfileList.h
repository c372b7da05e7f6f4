#pragma once
// ProfileList: the profiles of the loaded document as the ribbon's box
// "Profil" lists them: the selected one, a profile by name or by its element,
// and the changes "Neu" and "Löschen" make to the document. Names match
// without regard to case and to surrounding blanks.

#include "config/config.h"

#include <QString>
#include <memory>
#include <optional>

class QComboBox;

namespace qv {

class ProfileList {
public:
    // `config` is the window's document: empty until it is loaded.
    ProfileList(QComboBox& box, const std::shared_ptr<IXMLQvInbridgeType>& config);

    static bool SameName(const QString& a, const QString& b);

    // Lists the document's profiles and selects the first one named `name`,
    // else the first one; the box reports the change unless it is kept
    // quiet. False when none is selected (an empty list).
    bool Fill(const std::optional<QString>& name);

    // The value of the box; empty when none is selected.
    QString SelectedName() const;
    // The profile of the selected name; null when none is selected.
    std::shared_ptr<IXMLProfileType> Selected() const;
    // The first profile whose name matches `name`; null for none or a blank name.
    std::shared_ptr<IXMLProfileType> Named(const QString& name) const;
    bool NameTaken(const QString& name) const;
    // The profile of the document's element `node`; null when it is gone.
    std::shared_ptr<IXMLProfileType> OfNode(const pugi::xml_node& node) const;
    std::int32_t Count() const;

    // Appends a profile named `name` with the settings of a new profile.
    void AddNew(const QString& name);
    // Deletes the profile named `name`; of two names that differ only in
    // case, the later goes.
    void Delete(const QString& name);

private:
    QComboBox& box_;
    const std::shared_ptr<IXMLQvInbridgeType>& config_;
};

} // namespace qv
