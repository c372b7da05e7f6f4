#pragma once
// A spin box that shows what is typed also when it is no number of its range
// (a spin box refuses such keys silently), so that the reason beside it can
// say why it is not taken. Its value, and so the setting, changes only to a
// number of the range; leaving the box, or Enter, shows its value again.

#include <QSpinBox>

namespace qv {

class CheckedSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit CheckedSpinBox(QWidget* parent = nullptr);

    // Whether the text is a number of the range, as the box takes it.
    bool TextTaken() const;

signals:
    // The text changed, also to one that is not taken (textChanged comes
    // only with a new value).
    void TextEdited(const QString& text);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
};

} // namespace qv
