#pragma once
// A message presenter for GUI tests: it records every message and answers
// questions from lists of prepared answers ("Nein" when the list is empty).

#include "configurator/MessagePresenter.h"

#include <QString>
#include <deque>
#include <string>
#include <vector>

namespace qv::test {

struct ShownMessage {
    QString heading; // "Fehler", "Info" or "Frage"
    QString text;
};

class RecordingPresenter : public MessagePresenter {
public:
    RecordingPresenter() : installed_(*this) {}

    void Error(QWidget*, const QString& text) override { shown.push_back({"Fehler", text}); }
    void Info(QWidget*, const QString& text) override { shown.push_back({"Info", text}); }
    bool Question(QWidget*, const QString& text) override {
        shown.push_back({"Frage", text});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    Answer QuestionOrCancel(QWidget*, const QString& text) override {
        shown.push_back({"Frage", text});
        if (choices.empty())
            return Answer::No;
        const Answer answer = choices.front();
        choices.pop_front();
        return answer;
    }

    // Each message shown as "heading: text".
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : shown)
            texts.push_back((m.heading + ": " + m.text).toStdString());
        return texts;
    }

    std::vector<ShownMessage> shown;
    // true for "Ja", false for "Nein".
    std::deque<bool> answers;
    // The answers to questions that can be cancelled.
    std::deque<Answer> choices;

private:
    MessagePresenterOverride installed_;
};

} // namespace qv::test
