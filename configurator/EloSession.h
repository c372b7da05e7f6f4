#pragma once
// EloSession: the main window's Indexserver session (the login test, the
// masks, the target folders). Its calls run off the window's thread, one at a
// time, and their results are applied on the window's thread. When the window
// closes, the session ends without waiting: its transfers are aborted.

#include "configurator/BackgroundWork.h"
#include "elo/HttpClient.h"
#include "elo/U_ELO.h"

#include <QList>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class QWidget;

namespace qv {

class EloSession {
public:
    // How long the logout after the end may take.
    static constexpr std::chrono::seconds kLogoutLimit{1};

    EloSession(TElo& elo, BackgroundWork& jobs) : elo_(elo), jobs_(jobs) {}

    // Runs `work` on the session, then `done` with its result; `busy` is
    // disabled meanwhile.
    template <class Result>
    void Run(std::function<Result(TElo&)> work, std::function<void(Result)> done,
             const QList<QWidget*>& busy = {}) {
        jobs_.Run<Result>(
            [elo = &elo_, lock = &lock_, work = std::move(work)] {
                const std::lock_guard hold(*lock);
                return work(*elo);
            },
            std::move(done), busy);
    }

    // `settings` for a login of the session: its transfers end when the
    // session ends.
    elo::HttpSettings Abortable(elo::HttpSettings settings) const {
        settings.abortRequested = [cutoff = cutoff_] { return cutoff->Passed(); };
        return settings;
    }

    // Ends the session (the window closes): the transfers in flight are
    // aborted at once, and a logout follows beside the window, allowed
    // kLogoutLimit. Later calls fail at once.
    void End() {
        if (ended_)
            return;
        ended_ = true;
        cutoff_->Set(Clock::now());
        jobs_.Run<bool>(
            [elo = &elo_, lock = &lock_, cutoff = cutoff_] {
                const std::lock_guard hold(*lock);
                cutoff->Set(Clock::now() + kLogoutLimit);
                elo->Logout();
                cutoff->Set(Clock::now());
                return true;
            },
            [](bool) {});
    }

    // For a reader with worker threads of its own (the ELO folder picker),
    // which takes the lock for each call.
    TElo& Elo() { return elo_; }
    std::mutex& Lock() { return lock_; }

private:
    using Clock = std::chrono::steady_clock;

    // The moment from which the session's transfers are aborted: never until
    // the session ends. Read by the transfers on their worker threads.
    class Cutoff {
    public:
        bool Passed() const { return Clock::now().time_since_epoch().count() >= at_; }
        void Set(Clock::time_point at) { at_ = at.time_since_epoch().count(); }

    private:
        std::atomic<Clock::rep> at_ = std::numeric_limits<Clock::rep>::max();
    };

    TElo& elo_;
    BackgroundWork& jobs_;
    std::mutex lock_;
    const std::shared_ptr<Cutoff> cutoff_ = std::make_shared<Cutoff>();
    bool ended_ = false;
};

} // namespace qv
