#pragma once
// The error of the David library.

#include <stdexcept>

namespace qv {

// An error raised by David; what() is David's message.
class DvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace qv
