#pragma once
// The request to stop the program from outside: SIGTERM or SIGINT on POSIX
// (systemd's stop, Ctrl+C), the service manager's stop on Windows.

#include <functional>

namespace qv::platform {

// Catches the stop request for as long as it lives. Make it before any other
// thread starts, so that no thread but the waiting one takes the request.
class StopWaiter {
public:
    StopWaiter();
    ~StopWaiter();
    StopWaiter(const StopWaiter&) = delete;
    StopWaiter& operator=(const StopWaiter&) = delete;

    // Waits until a stop is requested.
    void Wait();
    // Waits until a stop is requested (true) or `done` answers true (false);
    // `done` is asked every 50 ms.
    bool WaitUnless(const std::function<bool()>& done);
};

} // namespace qv::platform
