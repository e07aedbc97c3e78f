/*
 * Runs one background thread that waits for adopted child processes. adopt queues a pid with a
 * deadline of now plus the grace period. The thread sweeps the queue every 10 ms, reaping children
 * that have exited and killing and reaping overdue ones. One mutex guards the queue for adopt,
 * pending and the sweep, and the destructor returns only once the queue is empty.
 */
#include "platform/linux/system/ChildReaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

namespace quillark {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
}

ChildReaper::ChildReaper(std::chrono::milliseconds grace)
    : grace_(grace), worker_([this](std::stop_token stop) { run(stop); }) {}

ChildReaper::~ChildReaper() {
    worker_.request_stop();
    wake_.notify_all();
    worker_.join();
}

void ChildReaper::adopt(pid_t pid) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({pid, std::chrono::steady_clock::now() + grace_});
    }
    wake_.notify_all();
}

std::size_t ChildReaper::pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::vector<ChildReaper::Entry> ChildReaper::sweep(std::vector<Entry> entries) {
    std::vector<Entry> left;
    const auto now = std::chrono::steady_clock::now();
    for (const Entry& entry : entries) {
        int status = 0;
        pid_t done = ::waitpid(entry.pid, &status, WNOHANG);
        // Errors other than EINTR, such as a pid that is not a child, drop the entry; EINTR falls
        // through like a running child.
        if (done == entry.pid || (done < 0 && errno != EINTR)) {
            continue;
        }
        if (now >= entry.killAt) {
            ::kill(entry.pid, SIGKILL);
            while (::waitpid(entry.pid, &status, 0) < 0 && errno == EINTR) {
            }
            continue;
        }
        left.push_back(entry);
    }
    return left;
}

void ChildReaper::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (entries_.empty()) {
            if (stop.stop_requested()) {
                return;
            }
            wake_.wait(lock, stop, [this] { return !entries_.empty(); });
            continue;
        }
        // Held across the sweep so that pending() never misses a child; the
        // sweep does not block (a killed child is reaped at once).
        entries_ = sweep(std::move(entries_));
        if (!entries_.empty()) {
            // Keep sweeping during shutdown too: every child must be reaped.
            wake_.wait_for(lock, kPollInterval, [] { return false; });
        }
    }
}

}  // namespace quillark
