#pragma once
// Every message box of the configuration program goes through one presenter:
// errors ("Fehler"), notes ("Info") and questions ("Frage"), some of which can
// be cancelled. The program shows them as modal message boxes; tests install
// a presenter that records the messages and answers the questions without a
// modal loop.

#include <QString>
#include <memory>

class QWidget;

namespace qv {

// The answers to a question that can be cancelled.
enum class Answer { Yes, No, Cancel };

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    // Heading "Fehler", error icon, OK.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // Heading "Info", information icon, OK.
    virtual void Info(QWidget* parent, const QString& text) = 0;
    // Heading "Frage", question icon, "Ja" and "Nein"; true for "Ja".
    virtual bool Question(QWidget* parent, const QString& text) = 0;
    // Heading "Frage", question icon, "Ja", "Nein" and "Abbrechen" (also
    // Escape and the window's close button).
    virtual Answer QuestionOrCancel(QWidget* parent, const QString& text) = 0;
};

// The presenter in use: message boxes unless a test replaced it.
MessagePresenter& Messages();

// Installs `replacement` while the object lives (tests).
class MessagePresenterOverride {
public:
    explicit MessagePresenterOverride(MessagePresenter& replacement);
    ~MessagePresenterOverride();
    MessagePresenterOverride(const MessagePresenterOverride&) = delete;
    MessagePresenterOverride& operator=(const MessagePresenterOverride&) = delete;

private:
    MessagePresenter* previous_;
};

} // namespace qv
