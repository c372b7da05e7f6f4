/*
 * Turns rule text of the form OP:N:KIND[:MS] into FaultRule values and lets FaultInjector match
 * incoming calls against them. Parsing resolves KIND through one name table, which also supplies
 * the replacement status and body for the after-call kinds. The injector keeps the rules, their
 * per-rule call counters and the two refusal switches behind one mutex, so server threads can
 * count calls and read switches concurrently. SetRules replaces the rules and thereby restarts
 * every counter at zero.
 */
#include "tools/ix-standin/Faults.h"

#include <sstream>
#include <stdexcept>

namespace qv::standin {
namespace {

using Body = ReplacedAnswer::Body;

// Only the StatusAfter names carry a status and body; for all others the answer stays default.
struct KindName {
    const char* name;
    FaultKind kind;
    ReplacedAnswer answer;
};
constexpr KindName kKinds[] = {
    {"fault", FaultKind::SoapFault, {}},
    {"http500", FaultKind::Http500, {}},
    {"delay", FaultKind::Delay, {}},
    {"drop", FaultKind::Drop, {}},
    {"after-500", FaultKind::StatusAfter, {500, Body::Text}},
    {"after-502", FaultKind::StatusAfter, {502, Body::Text}},
    {"after-504", FaultKind::StatusAfter, {504, Body::Text}},
    {"after-html500", FaultKind::StatusAfter, {500, Body::Html}},
    {"after-html200", FaultKind::StatusAfter, {200, Body::Html}},
    {"after-empty200", FaultKind::StatusAfter, {200, Body::Empty}},
    {"after-drop", FaultKind::DropAfter, {}},
    {"after-delay", FaultKind::DelayAfter, {}},
};

// Comma-separated list of all kind names, quoted in the error for an unknown kind.
std::string KindNames() {
    std::string names;
    for (const auto& k : kKinds)
        names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

// Accepts only a whole-string integer of at least 1: "3" passes, while "3x", "0" and "" throw. A
// failed stoi leaves value at -1, so it is rejected too.
int ParseCount(const std::string& text, const std::string& rule) {
    std::size_t used = 0;
    int value = -1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || value < 1)
        throw std::invalid_argument("Fehlerregel '" + rule + "': ungültige Zahl '" + text + "'");
    return value;
}

} // namespace

FaultRule ParseFaultRule(const std::string& text) {
    std::vector<std::string> fields;
    std::istringstream in(text);
    // getline drops a trailing empty field, so "op:1:fault:" splits into three fields.
    for (std::string f; std::getline(in, f, ':');)
        fields.push_back(f);
    if (fields.size() < 3 || fields.size() > 4 || fields[0].empty())
        throw std::invalid_argument("Fehlerregel '" + text + "': erwartet OP:N:ART[:MS]");
    FaultRule rule;
    rule.op = fields[0];
    // "*" becomes 0, which OnCall treats as every call. Example: "getObj:2:delay:500" gives op
    // getObj, n 2, kind Delay and 500 ms.
    rule.n = fields[1] == "*" ? 0 : ParseCount(fields[1], text);
    bool known = false;
    for (const auto& k : kKinds)
        if (fields[2] == k.name) {
            rule.kind = k.kind;
            rule.answer = k.answer;
            known = true;
        }
    if (!known)
        throw std::invalid_argument("Fehlerregel '" + text + "': unbekannte Art '" + fields[2] +
                                    "' (" + KindNames() + ")");
    // Exactly the two delaying kinds need the fourth field, and every other kind rejects it.
    const bool delays = rule.kind == FaultKind::Delay || rule.kind == FaultKind::DelayAfter;
    if (delays != (fields.size() == 4))
        throw std::invalid_argument("Fehlerregel '" + text + "': " +
                                    (delays ? fields[2] + " braucht :MS"
                                            : fields[2] + " nimmt kein :MS"));
    if (delays)
        rule.delayMs = ParseCount(fields[3], text);
    return rule;
}

std::vector<FaultRule> ParseFaultRules(const std::string& text) {
    std::vector<FaultRule> rules;
    std::istringstream in(text);
    // Stripping a trailing CR accepts CRLF text; the first bad line throws, so no partial rule
    // list is returned.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            rules.push_back(ParseFaultRule(line));
    }
    return rules;
}

void FaultInjector::SetRules(std::vector<FaultRule> rules) {
    const std::lock_guard lock(mutex_);
    rules_ = std::move(rules);
}

bool FaultInjector::HasRules() const {
    const std::lock_guard lock(mutex_);
    return !rules_.empty();
}

std::optional<FaultAction> FaultInjector::OnCall(const std::string& op) {
    const std::lock_guard lock(mutex_);
    std::optional<FaultAction> action;
    // Each rule for op counts the call even after an earlier rule already fired, so every counter
    // stays in step; the first matching rule in list order wins. With n > 0 a rule fires only on
    // the call where its counter equals n.
    for (auto& rule : rules_) {
        if (rule.op != op)
            continue;
        ++rule.calls;
        if (!action && (rule.n == 0 || rule.n == rule.calls))
            action = FaultAction{rule.kind, rule.delayMs,
                                 "Fehlerinjektion: Aufruf " + std::to_string(rule.calls) +
                                     " von " + op,
                                 rule.answer};
    }
    return action;
}

void FaultInjector::RefuseLogin(bool on) {
    const std::lock_guard lock(mutex_);
    refuseLogin_ = on;
}

bool FaultInjector::LoginRefused() const {
    const std::lock_guard lock(mutex_);
    return refuseLogin_;
}

void FaultInjector::RefuseUploads(bool on) {
    const std::lock_guard lock(mutex_);
    refuseUploads_ = on;
}

bool FaultInjector::UploadsRefused() const {
    const std::lock_guard lock(mutex_);
    return refuseUploads_;
}

} // namespace qv::standin
