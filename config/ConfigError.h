#pragma once
// The error of the configuration library.

#include <stdexcept>
#include <string>

namespace qv {

// A configuration that cannot be loaded, saved or read; the message is German
// and meant for the user and the log.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `accessDenied`: the user lacks the right to the file, so that the
    // caller can say what helps.
    ConfigError(const std::string& message, bool accessDenied)
        : std::runtime_error(message), accessDenied_(accessDenied) {}

    bool AccessDenied() const { return accessDenied_; }

private:
    bool accessDenied_ = false;
};

} // namespace qv
