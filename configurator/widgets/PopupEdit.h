#pragma once
// A text edit whose arrow button opens a popup below it that holds any widget
// (a list to pick from). The popup closes when it loses the focus or when
// ClosePopup is called.

#include "configurator/widgets/ButtonEdit.h"

class QFrame;

namespace qv {

class PopupEdit : public ButtonEdit {
    Q_OBJECT
public:
    PopupEdit(const QString& objectName, QWidget* parent);

    // The widget shown in the popup; the popup takes ownership.
    void SetPopupContent(QWidget* content);
    QWidget* PopupContent() const { return content_; }
    QFrame* Popup() const { return popup_; }

    void ShowPopup();
    void ClosePopup();
    bool PopupVisible() const;

private:
    QFrame* popup_;
    QWidget* content_ = nullptr;
};

} // namespace qv
