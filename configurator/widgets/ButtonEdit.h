#pragma once
// A text edit with a button at its right end (an ellipsis "…" that opens a
// chooser, or an arrow that opens a popup). The edit and the button are the
// children "<name>_edit" and "<name>_button" of the widget's object name.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace qv {

class ButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit ButtonEdit(const QString& objectName, QWidget* parent = nullptr,
                        const QString& buttonText = QStringLiteral("…"));

    QLineEdit* Edit() const { return edit_; }
    QToolButton* Button() const { return button_; }
    QString Text() const { return edit_->text(); }
    // Shows `text` without reporting it as a change of the user.
    void SetTextQuietly(const QString& text);

signals:
    void TextChanged(const QString& text);
    void ButtonClicked();

private:
    QLineEdit* edit_;
    QToolButton* button_;
};

} // namespace qv
