/*
 * Keeps one thread per started job in a list guarded by a mutex. Each thread lowers its own
 * priority, runs its body and then sets a shared finished flag. Finished entries are removed, and
 * so joined, on the next start. stopAll and the destructor only request stops; the destructor then
 * joins every remaining thread.
 */
#include "platform/BackgroundTasks.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace quillark {
namespace {

// Background work yields to the interface and to capture.
void lowerPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

}  // namespace

BackgroundTasks::BackgroundTasks(MainExecutor& main) : main_(main) {}

BackgroundTasks::~BackgroundTasks() {
    // Expiring this flag first turns every result already posted to the main executor into a
    // no-op.
    alive_.reset();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        // The list is moved out under the lock, so the joins at the end of scope happen without
        // holding it.
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        worker.stop->request_stop();
    }
    // The threads join as `workers` goes.
}

void BackgroundTasks::start(std::shared_ptr<std::stop_source> stop, std::function<void()> body) {
    // Reaping at each start keeps ended threads from piling up in the list between starts.
    reapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([body = std::move(body), finished]() mutable {
        lowerPriority();
        body();
        body = nullptr;  // what it holds goes here, off the main thread
        *finished = true;
    });
    std::lock_guard lock(mutex_);
    workers_.push_back({std::move(stop), std::move(finished), std::move(thread)});
}

void BackgroundTasks::reapFinished() {
    std::vector<Worker> done;
    {
        std::lock_guard lock(mutex_);
        auto split = std::stable_partition(workers_.begin(), workers_.end(),
                                           [](const Worker& w) { return !*w.finished; });
        std::move(split, workers_.end(), std::back_inserter(done));
        workers_.erase(split, workers_.end());
    }
    // Each has returned from its body already: joining is immediate.
}

void BackgroundTasks::stopAll() {
    std::lock_guard lock(mutex_);
    for (auto& worker : workers_) {
        worker.stop->request_stop();
    }
}

std::size_t BackgroundTasks::running() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(workers_.begin(), workers_.end(),
                                                  [](const Worker& w) { return !*w.finished; }));
}

}  // namespace quillark
