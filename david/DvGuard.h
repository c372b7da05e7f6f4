#pragma once
// The "never raise" convention of the David operations in one place: run the
// work, and turn any error into the error text with its fixed prefix.

#include "common/ErrorText.h"

#include <string>
#include <string_view>

namespace qv {

// Runs `work` (which returns the result) and gives its result; on an error
// puts `prefix` + the error's message into `ErrStr` and gives false.
template <class Work> bool Guarded(std::string& ErrStr, std::string_view prefix, Work&& work) {
    try {
        return work();
    } catch (...) {
        ErrStr = std::string(prefix) + CurrentErrorText();
        return false;
    }
}

} // namespace qv
