#include "configurator/widgets/CheckedSpinBox.h"

#include <QLineEdit>

namespace qv {

CheckedSpinBox::CheckedSpinBox(QWidget* parent) : QSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textChanged, this, &CheckedSpinBox::TextEdited);
}

bool CheckedSpinBox::TextTaken() const {
    QString shown = text();
    int pos = 0;
    return QSpinBox::validate(shown, pos) == QValidator::Acceptable;
}

QValidator::State CheckedSpinBox::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    // Shown, but not taken: the value stays until the text is a number of
    // the range again.
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

} // namespace qv
