#pragma once
// Errors of the libraries in words an administrator reads: a file system
// error names its paths and the reason in German instead of the standard
// library's English.

#include <exception>
#include <string>

namespace qv {

// The German text of `error`: for a file system error "Dateisystemfehler bei
// "<path>": <reason>", for anything else its own text.
std::string ErrorText(const std::exception& error);

} // namespace qv
