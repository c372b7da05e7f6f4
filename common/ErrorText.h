#pragma once
// Errors of the libraries in words an administrator reads: a file system
// error names its paths and the reason in German instead of the standard
// library's English, and so do the standard library's other exceptions.

#include <exception>
#include <string>
#include <system_error>

namespace qv {

// The German text of `error`: for a file system error "Dateisystemfehler bei
// "<path>": <reason>", for another system error "Systemfehler: <reason>", for
// a lack of memory "Nicht genügend Arbeitsspeicher.", for the standard
// library's faults of the program (std::bad_optional_access and the like)
// "Interner Fehler des Programms (<name>).", for anything else its own text.
std::string ErrorText(const std::exception& error);

// The reason of `code` in German (a system error number's text); a code of
// the library's own categories as its number and category.
std::string ErrorText(const std::error_code& code);

// The text of a caught exception: ErrorText for a std::exception,
// "Unbekannter Fehler" for anything else. CurrentErrorText is called in a
// catch block and takes the exception being handled.
std::string ErrorText(const std::exception_ptr& error);
std::string CurrentErrorText();

} // namespace qv
