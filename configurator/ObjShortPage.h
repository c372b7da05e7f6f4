#pragma once
// ObjShortPage: the page "Kurzbezeichnung" of the main window, the items of
// the selected profile's short name, one per row. The buttons change only the
// grid; it is stored into the profile it was filled for when the page is left
// (cxTS_ObjShortExit), and only after an edit.

#include "config/config.h"
#include "configurator/SettingBindings.h"

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace qv {

class FieldGrid;
class ProfileList;

class ObjShortPage : public QWidget {
    Q_OBJECT
public:
    // `choices`: what the column "Feld" offers; `edited` is told of every
    // edit, in the grid and when it is stored.
    ObjShortPage(const QStringList& choices, const ProfileList& profiles,
                 SettingBindings<IXMLProfileType>::EditNotice edited, QWidget* parent);

    // Shows the profile's items; the grid belongs to the profile then.
    void Fill(const IXMLProfileType& profile);
    // No profile is selected: the grid belongs to none.
    void ShowNoProfile();
    // Leaving the page: commits an open editor and stores the rows, if edited.
    void cxTS_ObjShortExit();

private:
    void cxB_ObjShortAddClick();
    void cxB_ObjShortDelClick();
    void cxB_ObjShortUpClick();
    void cxB_ObjShortDownClick();
    void MoveObjShortRow(int step);

    const ProfileList& profiles_;
    // The profile whose items the grid shows (null: none), and the one way
    // the grid is stored into it.
    pugi::xml_node objShortGridProfile_;
    SettingBindings<IXMLProfileType> gridProfile_;

    FieldGrid* cxGridObjShort = nullptr;
    QPushButton* cxB_ObjShortAdd = nullptr;
    QPushButton* cxB_ObjShortDel = nullptr;
    QPushButton* cxB_ObjShortUp = nullptr;
    QPushButton* cxB_ObjShortDown = nullptr;
};

} // namespace qv
