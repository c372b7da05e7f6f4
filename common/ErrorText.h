#pragma once
// Errors of the libraries in words an administrator reads: a file system
// error names its paths and the reason in German instead of the standard
// library's English.

#include <exception>
#include <string>
#include <system_error>

namespace qv {

// The German text of `error`: for a file system error "Dateisystemfehler bei
// "<path>": <reason>", for anything else its own text.
std::string ErrorText(const std::exception& error);

// The reason of `code` in German (a system error number's text).
std::string ErrorText(const std::error_code& code);

} // namespace qv
