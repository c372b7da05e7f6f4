#pragma once
// The plain settings of the configuration program (a text, a flag, a number,
// an entry of a list, a folder) bound to their controls: one row names the
// control and how the setting is read from and written to its subject, the
// document's global settings or the selected profile. Fill shows every
// setting without writing it; an edit of a control writes its setting at
// once, as long as there is a subject.
//
// Every edit reaches the document here: the rows' writes, the choices of the
// fields' buttons, and the changes of the handlers that do more than a row
// (Write). Each write is told to the window, which marks its document as
// changed since it was saved.

#include "config/config.h"
#include "configurator/QtText.h"
#include "configurator/widgets/ButtonEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// How one setting is read from its subject and written to it.
template <class Subject, class Value> struct Setting {
    std::function<Value(const Subject&)> get;
    std::function<void(Subject&, const Value&)> set;
};

// The setting that `read` and `write` access on the element that `element`
// finds in the subject (a profile's Tobit element, say).
template <class Subject, class Element, class Value, class Arg>
Setting<Subject, Value> Field(std::shared_ptr<Element> (*element)(const Subject&),
                              Value (Element::*read)() const, void (Element::*write)(Arg)) {
    return {[element, read](const Subject& subject) { return ((*element(subject)).*read)(); },
            [element, write](Subject& subject, const Value& value) {
                ((*element(subject)).*write)(value);
            }};
}

// A setting of the subject itself.
template <class Subject, class Value, class Arg>
Setting<Subject, Value> Field(Value (Subject::*read)() const, void (Subject::*write)(Arg)) {
    return {[read](const Subject& subject) { return (subject.*read)(); },
            [write](Subject& subject, const Value& value) { (subject.*write)(value); }};
}

template <class Subject> class SettingBindings {
public:
    // The subject that edits go into; null while there is none.
    using SubjectSource = std::function<std::shared_ptr<Subject>()>;
    // Told after each edit that went into the document.
    using EditNotice = std::function<void()>;
    // What the button of a field chooses, from the subject and the setting's
    // current value: the text to store, nothing on cancel.
    using Chooser =
        std::function<std::optional<QString>(const Subject& subject, const std::string& current)>;

    SettingBindings(SubjectSource subject, EditNotice edited)
        : subject_(std::move(subject)), edited_(std::move(edited)) {}

    // A typed text.
    void Text(QLineEdit* edit, const Setting<Subject, std::string>& setting) {
        fills_.push_back([edit, get = setting.get](const Subject& subject) {
            const QSignalBlocker quiet(edit);
            edit->setText(Q(get(subject)));
        });
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [write = Writer(setting.set)](const QString& text) { write(S(text)); });
    }

    // A text typed into the field or chosen with its button (see Choose).
    void Text(ButtonEdit* field, const Setting<Subject, std::string>& setting) {
        AddChosenField(field, setting);
        QObject::connect(field, &ButtonEdit::TextChanged, field,
                         [write = Writer(setting.set)](const QString& text) { write(S(text)); });
    }

    // A flag, stored as "yes" or "no".
    void Flag(QCheckBox* box, const Setting<Subject, std::string>& setting) {
        fills_.push_back([box, get = setting.get](const Subject& subject) {
            const QSignalBlocker quiet(box);
            box->setChecked(IsYes(get(subject)));
        });
        QObject::connect(box, &QCheckBox::toggled, box,
                         [write = Writer(setting.set)](bool on) { write(YesNo(on)); });
    }

    void Number(QSpinBox* spin, const Setting<Subject, std::int32_t>& setting) {
        fills_.push_back([spin, get = setting.get](const Subject& subject) {
            const QSignalBlocker quiet(spin);
            spin->setValue(get(subject));
        });
        QObject::connect(spin, &QSpinBox::valueChanged, spin,
                         [write = Writer(setting.set)](int value) { write(value); });
    }

    // The position of the chosen entry of a list.
    void Choice(QComboBox* box, const Setting<Subject, std::int32_t>& setting) {
        fills_.push_back([box, get = setting.get](const Subject& subject) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(get(subject));
        });
        QObject::connect(box, &QComboBox::currentIndexChanged, box,
                         [write = Writer(setting.set)](int entry) { write(entry); });
    }

    // Shows every setting of `subject` in the order of the rows and writes
    // nothing. A getter that throws ends the filling there.
    void Fill(const Subject& subject) const {
        for (const auto& fill : fills_)
            fill(subject);
    }

    // The button of `field`: what `choose` chooses is stored and shown.
    void Choose(ButtonEdit* field, const Chooser& choose) const {
        const auto row = std::find_if(chosen_.begin(), chosen_.end(),
                                      [field](const auto& bound) { return bound.first == field; });
        const auto subject = subject_();
        if (row == chosen_.end() || !subject)
            return;
        const Setting<Subject, std::string>& setting = row->second;
        if (const auto chosen = choose(*subject, setting.get(*subject))) {
            Apply(edited_, *subject, [&](Subject& target) { setting.set(target, S(*chosen)); });
            field->SetTextQuietly(*chosen);
        }
    }

    // A change of a handler that does more than a row (the kind of a
    // profile, its mask, a grid's items, a new profile): made in the subject
    // of the moment and told as an edit. False, and nothing changed, while
    // there is no subject.
    bool Write(const std::function<void(Subject&)>& change) const {
        const auto subject = subject_();
        if (!subject)
            return false;
        Apply(edited_, *subject, change);
        return true;
    }

private:
    // Fills the field quietly from the setting; Choose stores its button's
    // choice.
    void AddChosenField(ButtonEdit* field, const Setting<Subject, std::string>& setting) {
        fills_.push_back([field, get = setting.get](const Subject& subject) {
            field->SetTextQuietly(Q(get(subject)));
        });
        chosen_.emplace_back(field, setting);
    }

    // Writes into the subject of the moment; nothing while there is none.
    // The function keeps copies of what it needs, not the table.
    template <class Value>
    std::function<void(const Value&)>
    Writer(std::function<void(Subject&, const Value&)> set) const {
        return [subject = subject_, edited = edited_, set = std::move(set)](const Value& value) {
            if (const auto target = subject())
                Apply(edited, *target, [&](Subject& written) { set(written, value); });
        };
    }

    // The one place where edits reach the document: the change, then the
    // notice.
    static void Apply(const EditNotice& edited, Subject& subject,
                      const std::function<void(Subject&)>& change) {
        change(subject);
        if (edited)
            edited();
    }

    SubjectSource subject_;
    EditNotice edited_;
    std::vector<std::function<void(const Subject&)>> fills_;
    // The fields whose button chooses their text.
    std::vector<std::pair<const ButtonEdit*, Setting<Subject, std::string>>> chosen_;
};

} // namespace qv
