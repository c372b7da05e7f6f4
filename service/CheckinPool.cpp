/*
 * Runs submitted jobs on worker threads, one per owned connection; each thread always uses its own
 * connection. Submit queues a packaged task under the mutex and wakes one worker. Workers take
 * jobs in submission order and run them outside the lock, so a thrown exception reaches the job's
 * future. The destructor sets closing_, drops queued jobs, joins all threads, and only then logs
 * out each connection.
 */
#include "service/CheckinPool.h"

namespace qv {

CheckinPool::CheckinPool(std::vector<std::unique_ptr<TElo>> connections)
    : connections_(std::move(connections)) {
    threads_.reserve(connections_.size());
    for (const auto& connection : connections_)
        threads_.emplace_back([this, &elo = *connection] { Work(elo); });
}

CheckinPool::~CheckinPool() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    for (const auto& connection : connections_)
        connection->Logout();
}

std::future<void> CheckinPool::Submit(Job job) {
    std::packaged_task<void(TElo&)> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
}

void CheckinPool::Work(TElo& connection) {
    for (;;) {
        std::packaged_task<void(TElo&)> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // A worker returns only once closing is set and the queue is empty, which the
            // destructor ensures by clearing the queue first.
            if (jobs_.empty())
                return;
            task = std::move(jobs_.front());
            jobs_.pop_front();
        }
        task(connection);
    }
}

} // namespace qv
