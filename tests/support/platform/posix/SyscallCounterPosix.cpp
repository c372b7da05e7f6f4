#include "tests/support/platform/SyscallCounter.h"

#include <atomic>
#include <thread>

#if defined(__linux__)
#include <cerrno>
#include <csignal>
#include <ctime>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qv::test {
namespace {

std::atomic<std::int64_t> gCount{-1};

#if defined(__linux__)

// Where a system call came from: a thread of this process or a child.
class ThreadsOfThisProcess {
public:
    bool Contains(pid_t thread) {
        for (const Known& known : known_)
            if (known.thread == thread)
                return known.ours;
        const bool ours = ::syscall(SYS_tgkill, ::getpid(), thread, 0) == 0;
        known_[next_++ % kSlots] = {thread, ours};
        return ours;
    }

private:
    struct Known {
        pid_t thread = 0;
        bool ours = false;
    };
    static constexpr std::size_t kSlots = 64;
    Known known_[kSlots];
    std::size_t next_ = 0;
};

// Answers every system call of the filtered threads with "carry on" and
// counts those of this process. It allocates nothing and takes no lock: the
// thread it answers may hold any lock of the program while it waits.
[[noreturn]] void AnswerCalls(const std::atomic<int>& listener) {
    while (listener.load() < 0) {
        const timespec pause{0, 100'000};
        ::nanosleep(&pause, nullptr);
    }
    const int fd = listener.load();
    ThreadsOfThisProcess threads;
    for (;;) {
        seccomp_notif request{};
        if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue; // interrupted, or the caller went away
        if (threads.Contains(static_cast<pid_t>(request.pid)))
            gCount.fetch_add(1);
        seccomp_notif_resp response{};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

// Sends every system call of the calling thread, and of the threads and
// processes it starts later, to a listener; its descriptor, or -1.
int InstallListenerFilter() {
    sock_filter notifyAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF);
    sock_fprog program{1, &notifyAll};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                      SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

#endif

} // namespace

bool StartCountingSyscalls() {
#if defined(__linux__)
    if (gCount.load() >= 0)
        return true;
    // The answering thread starts before the filter, so its own calls pass.
    static std::atomic<int> listener{-1};
    std::thread(AnswerCalls, std::cref(listener)).detach();
    const int fd = InstallListenerFilter();
    if (fd < 0)
        return false; // the thread keeps waiting, harmlessly
    gCount.store(0);
    listener.store(fd);
    return true;
#else
    return false;
#endif
}

std::int64_t SyscallsSoFar() {
    return gCount.load();
}

} // namespace qv::test
