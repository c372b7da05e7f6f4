#include "common/platform/StopWaiter.h"
#include "common/platform/windows/ServiceControl.h"

#include <windows.h>

namespace qv::platform {

namespace {

// Ctrl+C, Ctrl+Break and closing the console window ask for a stop. A
// service ignores the log-off of a user.
BOOL WINAPI HandleConsoleEvent(DWORD event) {
    if (event == CTRL_LOGOFF_EVENT && windows::RunsAsService())
        return FALSE;
    windows::RequestStop();
    return TRUE;
}

constexpr DWORD kPollMs = 50;

} // namespace

StopWaiter::StopWaiter() {
    SetConsoleCtrlHandler(HandleConsoleEvent, TRUE);
}

StopWaiter::~StopWaiter() {
    SetConsoleCtrlHandler(HandleConsoleEvent, FALSE);
}

void StopWaiter::Wait() {
    WaitForSingleObject(windows::StopEvent(), INFINITE);
}

bool StopWaiter::WaitUnless(const std::function<bool()>& done) {
    while (!done()) {
        if (WaitForSingleObject(windows::StopEvent(), kPollMs) == WAIT_OBJECT_0)
            return true;
    }
    return false;
}

} // namespace qv::platform
