#pragma once
// Command line of ix-standin.

#include "tools/ix-standin/Faults.h"
#include "tools/ix-standin/Schema.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    std::filesystem::path dataDir;
    std::string ixBase = "/ix-Archiv";
    std::string asBase = "/as-Archiv";
    bool encoded = false;
    bool qualifiedSchema = false; // --element-form qualified
    // --answer-form: every member and item of an answer qualified (true) or
    // not (false); unset ("schema"): as the published schema says.
    std::optional<bool> qualifiedAnswers;
    bool reversedAnswers = false; // --answer-order reversed
    std::vector<FaultRule> faults;
    bool refuseLogin = false;
    bool refuseUploads = false;
    int ticketLifetimeSec = -1; // -1: from the setup file
    std::string hashPassword;   // --hash-password: print a setup entry and exit

    // The forms the WSDL publishes and every request must follow.
    ElementForms RequestForms() const { return SchemaForms(qualifiedSchema); }
    // The forms of the answers: those of the schema, or, as a lax stack
    // writes them, every member and item qualified or none.
    ElementForms AnswerForms() const {
        return qualifiedAnswers ? ElementForms{*qualifiedAnswers, *qualifiedAnswers}
                                : RequestForms();
    }
};

// Throws std::invalid_argument with a readable reason.
Options ParseOptions(const std::vector<std::string>& args);
std::string Usage();

} // namespace qv::standin
