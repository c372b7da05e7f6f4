#pragma once
// The Automation Services call that starts an ELO script with the id of a
// new document.

#include "elo/HttpClient.h"

#include <cstdint>
#include <string>

namespace qv {

// The URL as the log shows it: ASURL as it stands + "/as?cmd=run&name=" +
// the script name with every blank as "%20" + "&param1=" + the id.
std::string AutomationServicesLogUrl(const std::string& asUrl, const std::string& script,
                                     std::int32_t objId);

// The URL that is requested: the same, with the script name percent-encoded
// as one query value, so that blanks arrive as blanks, "&" or "+" cannot
// split or change the name, and plain names arrive unchanged.
std::string AutomationServicesRequestUrl(const std::string& asUrl, const std::string& script,
                                         std::int32_t objId);

// Percent-encodes every byte outside the unreserved characters
// (letters, digits, "-", ".", "_", "~").
std::string PercentEncodeQueryValue(const std::string& value);

} // namespace qv
