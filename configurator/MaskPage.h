#pragma once
// MaskPage: the page "Maske" of the main window. It lists the masks of the
// last login to the Indexserver; choosing one sets the selected profile's
// mask and shows its lines in the grid, read beside the window. The column
// "Feld" of a line is the profile's index item of the line's position among
// all lines of the mask. The grid belongs to the profile whose mask lines it
// shows and is stored into it only after an edit: when the focus leaves it,
// when a drop-down closes, and when the window asks (StoreMaskLines).

#include "config/config.h"
#include "elo/U_ELO.h"

#include <QStringList>
#include <QWidget>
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
    // `fieldChoices`: what the column "Feld" offers.
    MaskPage(const QStringList& fieldChoices, const ProfileList& profiles, EloSession& session,
             QWidget* parent);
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
    void cxCB_MaskPropertiesChange();
    // Empties the grid and reads the mask's lines off the window's thread;
    // the grid belongs to the profile once they are shown.
    void ReadMaskLines(const IXMLProfileType& profile, const QString& maskName,
                       bool withStoredItems);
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
    // Stores cxG_Mask when the focus leaves it.
    QMetaObject::Connection focusWatch_;

    QComboBox* cxCB_Mask = nullptr;
    FieldGrid* cxG_Mask = nullptr;
};

} // namespace qv
