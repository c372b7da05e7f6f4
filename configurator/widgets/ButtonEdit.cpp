#include "configurator/widgets/ButtonEdit.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

namespace qv {

ButtonEdit::ButtonEdit(const QString& objectName, QWidget* parent, const QString& buttonText)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    setObjectName(objectName);
    edit_->setObjectName(objectName + QStringLiteral("_edit"));
    button_->setObjectName(objectName + QStringLiteral("_button"));
    button_->setText(buttonText);
    // Tab stops at the button after the edit and Space presses it; a click
    // leaves the focus where it was.
    button_->setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &ButtonEdit::TextChanged);
    connect(button_, &QToolButton::clicked, this, &ButtonEdit::ButtonClicked);
}

void ButtonEdit::SetTextQuietly(const QString& text) {
    const QSignalBlocker quiet(this);
    edit_->setText(text);
}

} // namespace qv
