/*
 * Shows a check's reason as plain red text and starts hidden; ShowReason sets text and tooltip
 * together and shows the label just while the reason is not empty.
 */
#include "configurator/widgets/CheckLabel.h"

#include <QPalette>

namespace qv {

CheckLabel::CheckLabel(const QString& objectName, QWidget* parent) : QLabel(parent) {
    setObjectName(objectName);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    setPalette(colours);
    setTextFormat(Qt::PlainText);
    hide();
}

void CheckLabel::ShowReason(const QString& reason) {
    setText(reason);
    setToolTip(reason);
    setVisible(!reason.isEmpty());
}

} // namespace qv
