/*
 * Builds the Automation Services URL that runs a named script for one object id, in two forms from
 * the same joiner. The log form only turns blanks into %20; the request form percent-encodes the
 * whole script name. ASURL is used as given, and the id is appended in decimal.
 */
#include "service/AutomationServices.h"

#include <string_view>

namespace qv {
namespace {

constexpr std::string_view kRunCommand = "/as?cmd=run&name=";
constexpr std::string_view kParam = "&param1=";

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string BlanksAsPercent20(const std::string& text) {
    std::string result;
    for (const char c : text)
        result += c == ' ' ? std::string("%20") : std::string(1, c);
    return result;
}

std::string Join(const std::string& asUrl, const std::string& name, std::int32_t objId) {
    return asUrl + std::string(kRunCommand) + name + std::string(kParam) + std::to_string(objId);
}

} // namespace

std::string PercentEncodeQueryValue(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    // Reading unsigned bytes keeps bytes above 0x7F in the range 0–255 for the nibble lookup. "&"
    // becomes "%26", and a blank becomes "%20", the same as in the log form.
    for (const unsigned char c : value) {
        if (IsUnreserved(c)) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 0x0F];
        }
    }
    return result;
}

std::string AutomationServicesLogUrl(const std::string& asUrl, const std::string& script,
                                     std::int32_t objId) {
    return Join(asUrl, BlanksAsPercent20(script), objId);
}

std::string AutomationServicesRequestUrl(const std::string& asUrl, const std::string& script,
                                         std::int32_t objId) {
    return Join(asUrl, PercentEncodeQueryValue(script), objId);
}

} // namespace qv
