#pragma once
// MaskPage: the page "Maske" of the main window. It lists the masks of the
// last login to the Indexserver; choosing one changes the selected profile's
// mask once its lines are read (beside the window) and shown in the grid. The
// column "Feld" of a line is the profile's index item of the line's position
// among all lines of the mask. The grid belongs to the profile whose mask
// lines it shows and is stored into it only after an edit: when the focus
// leaves it, when a drop-down closes, and when the window asks
// (StoreMaskLines).
//
// After a change of the mask the profile holds what the grid shows: an item
// moves to the line of the same name in the new mask, and items for lines the
// new mask does not have are dropped, after a question when there are any.
// When the new mask's lines cannot be read, the profile keeps its mask and
// items, and a message says so.

#include "config/config.h"
#include "configurator/SettingBindings.h"
#include "elo/U_ELO.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;

namespace qv {

class EloSession;
class FieldGrid;
class ProfileList;

class MaskPage : public QWidget {
    Q_OBJECT
public:
    // `fieldChoices`: what the column "Feld" offers; `edited` is told of every
    // edit, in the grid and when it goes into the profile.
    MaskPage(const QStringList& fieldChoices, const ProfileList& profiles, EloSession& session,
             SettingBindings<IXMLProfileType>::EditNotice edited, QWidget* parent);
    ~MaskPage() override;

    // The masks of the last login, in their order. The grid's edits go into
    // their profile first; then the selected profile's mask is shown anew.
    void ShowMasks(TarrMaskEntry masks);
    // Shows the profile's mask, when the last login listed it, with its lines
    // and the stored index items on them; writes nothing.
    void Fill(const IXMLProfileType& profile);
    // No profile is selected: the grid belongs to none.
    void ShowNoProfile();
    // Commits an open editor and stores the grid into its profile, if edited.
    void StoreMaskLines();
    // Stops storing the grid when the focus leaves it; the window calls this
    // before its parts go, as the focus moves while they do.
    void EndFocusWatch();

private:
    // What reading a mask's lines brought back: the line names by position
    // (empty names included), or the error.
    struct LinesRead {
        std::string error;
        std::vector<std::string> lines;
    };
    using LinesArrived = std::function<void(IXMLProfileType& profile, const LinesRead& read)>;

    void cxCB_MaskPropertiesChange();
    // Empties the grid and reads the lines of the mask `maskName` off the
    // window's thread; `arrived` gets them unless another mask or profile
    // was chosen meanwhile or the profile is gone.
    void ReadMaskLines(const IXMLProfileType& profile, const QString& maskName,
                       LinesArrived arrived);
    // The lines of the mask `maskId` arrived for a change of the profile's
    // mask: the change is made (and what it drops asked about) or given up.
    void ChangeMask(IXMLProfileType& profile, std::int32_t maskId, const QString& maskName,
                    const std::optional<std::vector<std::string>>& oldLines, const LinesRead& read);
    // Shows the profile's own mask again after a change that was not made.
    void ShowOwnMask(const IXMLProfileType& profile);
    // Shows `lines` with the profile's items on them; the grid belongs to the
    // profile then.
    void ShowLines(const IXMLProfileType& profile, const std::vector<std::string>& lines);
    // Whose mask lines the grid holds (none: an empty node); only that
    // profile's lines are stored, and the grid takes edits only then.
    void SetMaskGridOwner(const pugi::xml_node& profile);
    // The profile's mask among those of the last login: its entry in the
    // mask box; nothing when it is not listed.
    std::optional<int> ListedMaskOf(const IXMLProfileType& profile) const;
    void ShowMaskLines(const std::vector<std::string>& lines);
    void ShowIndexItems(const IXMLMaskType& mask);

    const ProfileList& profiles_;
    EloSession& session_;
    // The masks of the last login, in the order of cxCB_Mask.
    TarrMaskEntry masks_;
    // The profile whose items the grid shows (null: none), and the reading of
    // mask lines whose answer may still fill the grid.
    pugi::xml_node maskGridProfile_;
    int maskLinesRequest_ = 0;
    // The lines of the mask the profile `linesProfile_` has, as last read;
    // they name the items a change of its mask carries over.
    pugi::xml_node linesProfile_;
    std::vector<std::string> lines_;
    // Every write into a profile: the grid's owner, or the profile whose
    // mask changes.
    SettingBindings<IXMLProfileType> gridProfile_;
    // Stores cxG_Mask when the focus leaves it.
    QMetaObject::Connection focusWatch_;

    QComboBox* cxCB_Mask = nullptr;
    FieldGrid* cxG_Mask = nullptr;
};

} // namespace qv
