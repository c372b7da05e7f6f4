#pragma once
// Fault injection for tests: rules "OP:N:KIND[:MS]" (the N-th call of OP, or
// every call with N = "*", gets a SOAP fault, an HTTP 500, a delay or a
// dropped connection instead of being carried out; or is carried out and then
// answered as a failing gateway would: an HTTP error status, an HTML page, an
// empty body, a dropped connection or a late answer), refused logins and
// refused uploads.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

enum class FaultKind {
    // Instead of the call.
    SoapFault,
    Http500,
    Delay,
    Drop,
    // After the call was carried out: its answer is replaced.
    StatusAfter,
    DropAfter,
    DelayAfter,
};

// What replaces the answer of a call carried out (StatusAfter).
struct ReplacedAnswer {
    int status = 0;
    // The body: plain text, an HTML page or nothing.
    enum class Body { Text, Html, Empty } body = Body::Text;
};

struct FaultRule {
    std::string op;
    int n = 0; // 0: every call
    FaultKind kind = FaultKind::SoapFault;
    int delayMs = 0;
    ReplacedAnswer answer;
    int calls = 0; // calls of `op` counted since the rule was set
};

struct FaultAction {
    FaultKind kind;
    int delayMs;
    std::string text; // for SoapFault
    ReplacedAnswer answer;

    // The call is carried out before the fault acts.
    bool AfterCall() const {
        return kind == FaultKind::StatusAfter || kind == FaultKind::DropAfter ||
               kind == FaultKind::DelayAfter;
    }
};

// Throws std::invalid_argument with a readable reason.
FaultRule ParseFaultRule(const std::string& text);
// One rule per line; empty lines are skipped.
std::vector<FaultRule> ParseFaultRules(const std::string& text);

class FaultInjector {
public:
    void SetRules(std::vector<FaultRule> rules);
    bool HasRules() const;
    // Counts a call of `op`; returns what to do when a rule fires.
    std::optional<FaultAction> OnCall(const std::string& op);
    void RefuseLogin(bool on);
    bool LoginRefused() const;
    void RefuseUploads(bool on);
    bool UploadsRefused() const;

private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
    bool refuseLogin_ = false;
    bool refuseUploads_ = false;
};

} // namespace qv::standin
