/*
 * Extends ButtonEdit with a Qt::Popup frame that the arrow button opens just below the edit. The
 * widget given to SetPopupContent fills the frame and gets the focus when the popup opens.
 */
#include "configurator/widgets/PopupEdit.h"

#include <QFrame>
#include <QVBoxLayout>

namespace qv {

PopupEdit::PopupEdit(const QString& objectName, QWidget* parent)
    : ButtonEdit(objectName, parent, QStringLiteral("▾")), popup_(new QFrame(this, Qt::Popup)) {
    popup_->setObjectName(objectName + QStringLiteral("_popup"));
    popup_->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    connect(this, &ButtonEdit::ButtonClicked, this, &PopupEdit::ShowPopup);
}

void PopupEdit::SetPopupContent(QWidget* content) {
    content_ = content;
    content->setParent(popup_);
    popup_->layout()->addWidget(content);
}

void PopupEdit::ShowPopup() {
    // Nothing opens before content has been set.
    if (!content_)
        return;
    // The popup is 110 high and as wide as the edit, but at least 420: an edit of 300 pixels gets
    // 420 × 110.
    popup_->resize(std::max(width(), 420), 110);
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    content_->setFocus();
}

void PopupEdit::ClosePopup() {
    popup_->hide();
}

bool PopupEdit::PopupVisible() const {
    return popup_->isVisible();
}

} // namespace qv
