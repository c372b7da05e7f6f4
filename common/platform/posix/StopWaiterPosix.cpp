/*
 * Turns SIGTERM and SIGINT into a stop request that is taken synchronously. The constructor blocks
 * both signals in the calling thread, and threads started later inherit that mask. Wait and
 * WaitUnless then take a pending signal out of the set, so it never reaches a handler or ends the
 * process.
 */
#include "common/platform/StopWaiter.h"

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace qv::platform {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

// Blocked in this thread and every thread it starts later; Wait takes them.
StopWaiter::StopWaiter() {
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopWaiter::~StopWaiter() = default;

void StopWaiter::Wait() {
    const sigset_t set = StopSignals();
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
}

bool StopWaiter::WaitUnless(const std::function<bool()>& done) {
    const sigset_t set = StopSignals();
    // Every 50 ms at most, done() is checked again while no signal has come.
    const timespec poll{0, 50'000'000};
    while (!done())
        if (sigtimedwait(&set, nullptr, &poll) > 0)
            return true;
    return false;
}

} // namespace qv::platform
