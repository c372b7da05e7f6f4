#pragma once
// Documents stored side by side: one thread per connection into the
// Indexserver session, each taking the next job in turn.

#include "elo/U_ELO.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class CheckinPool {
public:
    using Job = std::function<void(TElo& connection)>;

    // One thread for each connection (at least one).
    explicit CheckinPool(std::vector<std::unique_ptr<TElo>> connections);
    // Waits for the jobs that run, drops those that wait (their futures
    // report a broken promise) and logs out the sessions the connections
    // opened themselves.
    ~CheckinPool();
    CheckinPool(const CheckinPool&) = delete;
    CheckinPool& operator=(const CheckinPool&) = delete;

    // Runs `job` on the next free connection; the future is ready when the
    // job has ended and carries what it threw.
    std::future<void> Submit(Job job);
    std::size_t Size() const { return connections_.size(); }

private:
    void Work(TElo& connection);

    std::vector<std::unique_ptr<TElo>> connections_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void(TElo&)>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace qv
