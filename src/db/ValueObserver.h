#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "db/Connection.h"
#include "platform/Executor.h"

namespace quillark {

class DatabasePool;

// The engine behind an Observation: runs the read on a reader, remembers the
// tables it read, and runs it again when a commit touches one of them. At most
// one run is queued or running at a time; commits that arrive meanwhile fold
// into one more run. Values go to the executor in the order they were read.
class ValueObserver : public std::enable_shared_from_this<ValueObserver> {
  public:
    // Runs the read on a connection and returns the job that delivers its value.
    using Run = std::function<Executor::Job(Connection&)>;
    using OnError = std::function<void(std::exception_ptr)>;

    ValueObserver(DatabasePool& pool, Executor& executor, Run run, OnError onError);

    // Queues the first run.
    void start();
    // Told by the pool after each commit, with the tables it wrote.
    void databaseChanged(const Connection::TableSet& tables);
    // Told by the pool when it opened a new file in place of the old: reads
    // again whatever tables it read.
    void databaseReplaced();
    // Stops runs and deliveries; once it returns nothing more is delivered.
    void cancel();
    bool cancelled() const { return cancelledFlag_.load(); }

  private:
    void runOnce();
    void deliver(Executor::Job job);

    DatabasePool& pool_;
    Executor& executor_;
    Run run_;
    OnError onError_;

    std::mutex mutex_;
    bool scheduled_ = false;  // a run is queued or running
    bool running_ = false;
    bool finished_ = false;  // a run failed: the observation is over
    Connection::TableSet region_;
    Connection::TableSet changedWhileRunning_;
    bool replacedWhileRunning_ = false;

    // Held while a value is handed over, so cancel() waits for a delivery in
    // progress on another thread (and may be called from inside one).
    std::recursive_mutex deliveryMutex_;
    bool deliveryCancelled_ = false;
    std::atomic<bool> cancelledFlag_{false};
};

}  // namespace quillark
