#pragma once
// EloSession: the main window's Indexserver session (the login test, the
// masks, the target folders). Its calls run off the window's thread, one at a
// time, and their results are applied on the window's thread.

#include "configurator/BackgroundWork.h"
#include "elo/U_ELO.h"

#include <QList>
#include <functional>
#include <mutex>

class QWidget;

namespace qv {

class EloSession {
public:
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

    // For a reader with worker threads of its own (the ELO folder picker),
    // which takes the lock for each call.
    TElo& Elo() { return elo_; }
    std::mutex& Lock() { return lock_; }

private:
    TElo& elo_;
    BackgroundWork& jobs_;
    std::mutex lock_;
};

} // namespace qv
