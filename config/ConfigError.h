#pragma once
// The error of the configuration library.

#include <stdexcept>

namespace qv {

// A configuration that cannot be loaded, saved or read; the message is German
// and meant for the user and the log.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
