#pragma once
// Slow calls of the window (Indexserver login, waiting for the service) run on
// a worker thread so that the window keeps painting. While one runs, the
// controls it concerns are disabled and the cursor shows that the program is
// busy; its result is applied on the user-interface thread. When the window
// closes, it drops the results still to come instead of waiting for them.

#include <QApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <vector>

namespace qv {

class BackgroundWork {
public:
    explicit BackgroundWork(QObject* owner) : owner_(owner) {}
    // Waits for every job still running: their results are dropped, and so
    // is the busy cursor each of them showed.
    ~BackgroundWork() {
        WaitForAll();
        for (; running_ > 0; --running_)
            QApplication::restoreOverrideCursor();
    }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` on a worker thread, then `done` with its result on the
    // user-interface thread.
    template <class Result>
    void Run(std::function<Result()> work, std::function<void(Result)> done,
             const QList<QWidget*>& busy = {}) {
        for (QWidget* widget : busy)
            widget->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++running_;
        auto* watcher = new QFutureWatcher<Result>(owner_);
        QList<QPointer<QWidget>> guarded;
        for (QWidget* widget : busy)
            guarded.append(widget);
        QObject::connect(
            watcher, &QFutureWatcher<Result>::finished, owner_,
            [this, watcher, guarded, generation = generation_, done = std::move(done)] {
                watcher->deleteLater();
                if (generation != generation_)
                    return; // dropped
                for (const auto& widget : guarded)
                    if (widget)
                        widget->setEnabled(true);
                QApplication::restoreOverrideCursor();
                --running_;
                done(watcher->result());
            });
        QFuture<Result> future = QtConcurrent::run(std::move(work));
        futures_.push_back(QFuture<void>(future));
        watcher->setFuture(future);
    }

    // How many jobs have not had their result applied yet (tests wait for 0).
    int Running() const { return running_; }

    // Drops the results of the jobs still running (their window closes):
    // their `done` never runs and their busy cursors go. The jobs themselves
    // run to their end, which WaitForAll and the destructor wait for.
    void DropResults() {
        for (; running_ > 0; --running_)
            QApplication::restoreOverrideCursor();
        ++generation_;
    }

    void WaitForAll() {
        for (QFuture<void>& future : futures_)
            future.waitForFinished();
        futures_.clear();
    }

private:
    QObject* owner_;
    std::vector<QFuture<void>> futures_;
    int running_ = 0;
    // Raised by DropResults: a job started before it applies nothing.
    int generation_ = 0;
};

} // namespace qv
