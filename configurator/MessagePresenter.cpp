/*
 * Sends every message of the program through one replaceable presenter. By default that is a
 * static MessageBoxPresenter that shows modal Qt message boxes; while a MessagePresenterOverride
 * lives, it is the presenter the override installed. Current holds the pointer in use and Messages
 * dereferences it. Each override swaps in its own presenter when built and puts the previous one
 * back when destroyed, so nested overrides must end in the reverse order of their creation.
 */
#include "configurator/MessagePresenter.h"

#include <QMessageBox>

namespace qv {

namespace {

class MessageBoxPresenter final : public MessagePresenter {
public:
    void Error(QWidget* parent, const QString& text) override {
        QMessageBox::critical(parent, QStringLiteral("Fehler"), text);
    }
    void Info(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QStringLiteral("Info"), text);
    }
    bool Question(QWidget* parent, const QString& text) override {
        return QMessageBox::question(parent, QStringLiteral("Frage"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    Answer QuestionOrCancel(QWidget* parent, const QString& text) override {
        switch (QMessageBox::question(parent, QStringLiteral("Frage"), text,
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                      QMessageBox::Yes)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
        }
    }
};

// Both statics are built on the first call; returning the pointer by reference lets the override
// reassign it.
MessagePresenter*& Current() {
    static MessageBoxPresenter boxes;
    static MessagePresenter* current = &boxes;
    return current;
}

} // namespace

MessagePresenter& Messages() {
    return *Current();
}

MessagePresenterOverride::MessagePresenterOverride(MessagePresenter& replacement)
    : previous_(std::exchange(Current(), &replacement)) {}

MessagePresenterOverride::~MessagePresenterOverride() {
    Current() = previous_;
}

} // namespace qv
