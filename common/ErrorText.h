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

// The text of a caught exception: ErrorText for a std::exception,
// "Unbekannter Fehler" for anything else. CurrentErrorText is called in a
// catch block and takes the exception being handled.
std::string ErrorText(const std::exception_ptr& error);
std::string CurrentErrorText();

} // namespace qv
