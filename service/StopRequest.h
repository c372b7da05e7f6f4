#pragma once
// The service's stop request, apart from the thread that runs the passes.

#include <atomic>

namespace qv {

// Process-wide stop request; the import run polls it between profiles and
// between elements, so the element in hand is always finished.
inline std::atomic<bool> StopRequested = false;

} // namespace qv
