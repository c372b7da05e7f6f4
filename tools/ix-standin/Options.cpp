/*
 * Turns the ix-standin command line into Options and refuses anything unknown or malformed with a
 * std::invalid_argument whose German message names the option. ParseOptions looks each argument up
 * first among the bare flags and then among the options that take a value. The helpers in the
 * anonymous namespace check and convert those values. Usage lists the accepted forms.
 */
#include "tools/ix-standin/Options.h"

#include <functional>
#include <map>
#include <stdexcept>

namespace qv::standin {
namespace {

// Accepts `text` only when std::stoi consumes all of it and the number lies in [min, max]. A
// failed or out-of-range conversion leaves `value` at min - 1, so the range check refuses it. An
// empty text ends there too: used == size, but value < min. Example: "80x" stops after 2 of 3
// characters and is refused.
int ParseInt(const std::string& text, const std::string& option, int min, int max) {
    std::size_t used = 0;
    int value = min - 1;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
    }
    if (used != text.size() || value < min || value > max)
        throw std::invalid_argument(option + ": ungültige Zahl '" + text + "'");
    return value;
}

void ParseListen(Options& o, const std::string& value) {
    // The last colon splits host from port, so "::1:8080" gives host "::1" and port 8080. A colon
    // in first place would leave the host empty and is refused.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw std::invalid_argument("--listen erwartet HOST:PORT");
    o.host = value.substr(0, colon);
    o.port = ParseInt(value.substr(colon + 1), "--listen", 0, 65535);
}

std::string ParseBase(const std::string& value, const std::string& option) {
    // Requires a leading slash, at least one more character and no trailing slash. "/ix-Archiv"
    // passes; "/" and "/ix-Archiv/" do not. Page.cpp joins the value as ixBase + "/files/" + id,
    // which this form keeps to a single slash.
    if (value.size() < 2 || value[0] != '/' || value.back() == '/')
        throw std::invalid_argument(option + " erwartet einen Pfad wie /ix-Archiv");
    return value;
}

// True for `yes`, false for `no`, else a refusal naming both.
bool ParseChoice(const std::string& value, const std::string& option, const char* yes,
                 const char* no) {
    if (value != yes && value != no)
        throw std::invalid_argument(option + " erwartet " + no + " oder " + yes);
    return value == yes;
}

} // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    using Setter = std::function<void(const std::string&)>;
    // Each setter writes into `o` by reference. A repeated option overwrites the earlier value,
    // except --fault, whose rules accumulate in the order given.
    const std::map<std::string, Setter> withValue{
        {"--listen", [&](const std::string& v) { ParseListen(o, v); }},
        {"--data", [&](const std::string& v) { o.dataDir = v; }},
        {"--ix-base", [&](const std::string& v) { o.ixBase = ParseBase(v, "--ix-base"); }},
        {"--as-base", [&](const std::string& v) { o.asBase = ParseBase(v, "--as-base"); }},
        {"--fault", [&](const std::string& v) { o.faults.push_back(ParseFaultRule(v)); }},
        {"--ticket-lifetime",
         [&](const std::string& v) {
             o.ticketLifetimeSec = ParseInt(v, "--ticket-lifetime", 1, 86400 * 365);
         }},
        {"--hash-password", [&](const std::string& v) { o.hashPassword = v; }},
        {"--use",
         [&](const std::string& v) { o.encoded = ParseChoice(v, "--use", "encoded", "literal"); }},
        {"--answer-form",
         [&](const std::string& v) {
             if (v != "schema" && v != "qualified" && v != "unqualified")
                 throw std::invalid_argument(
                     "--answer-form erwartet schema, qualified oder unqualified");
             // "schema" clears the override, so AnswerForms falls back to the request forms.
             // Otherwise the value is true for "qualified" and false for "unqualified".
             o.qualifiedAnswers =
                 v == "schema" ? std::nullopt : std::optional<bool>(v == "qualified");
         }},
        {"--answer-order",
         [&](const std::string& v) {
             o.reversedAnswers = ParseChoice(v, "--answer-order", "reversed", "schema");
         }},
        {"--element-form",
         [&](const std::string& v) {
             o.qualifiedSchema = ParseChoice(v, "--element-form", "qualified", "unqualified");
         }},
    };
    const std::map<std::string, std::function<void()>> flags{
        {"--refuse-login", [&] { o.refuseLogin = true; }},
        {"--refuse-uploads", [&] { o.refuseUploads = true; }},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Flags are checked first and take no value. A value option consumes the next argument
        // through ++i, so "--data --listen" sets dataDir to "--listen" rather than reading
        // --listen as an option.
        if (const auto f = flags.find(args[i]); f != flags.end()) {
            f->second();
        } else if (const auto w = withValue.find(args[i]); w != withValue.end()) {
            if (i + 1 >= args.size())
                throw std::invalid_argument(args[i] + " braucht einen Wert");
            w->second(args[++i]);
        } else {
            throw std::invalid_argument("unbekannte Option '" + args[i] + "'");
        }
    }
    // --hash-password alone is enough, since in that mode the program only prints a setup entry
    // and exits.
    if (o.dataDir.empty() && o.hashPassword.empty())
        throw std::invalid_argument("--data DIR fehlt");
    return o;
}

std::string Usage() {
    return "Aufruf: ix-standin --listen HOST:PORT --data DIR [--ix-base /ix-Archiv] [--as-base "
           "/as-Archiv]\n"
           "                  [--use literal|encoded] [--element-form unqualified|qualified]\n"
           "                  [--answer-form schema|qualified|unqualified]\n"
           "                  [--answer-order schema|reversed]\n"
           "                  [--fault OP:N:ART[:MS]]... [--refuse-login] [--refuse-uploads]\n"
           "                  [--ticket-lifetime SEK]\n"
           "       ix-standin --hash-password KENNWORT\n";
}

} // namespace qv::standin
