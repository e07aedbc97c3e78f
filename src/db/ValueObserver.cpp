#include "db/ValueObserver.h"

#include <algorithm>

#include "db/DatabasePool.h"

namespace quillark {

namespace {

bool intersects(const Connection::TableSet& a, const Connection::TableSet& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace

ValueObserver::ValueObserver(DatabasePool& pool, Executor& executor, Run run, OnError onError)
    : pool_(pool), executor_(executor), run_(std::move(run)), onError_(std::move(onError)) {}

void ValueObserver::start() {
    {
        std::lock_guard lock(mutex_);
        scheduled_ = true;
    }
    pool_.postRead([self = shared_from_this()] { self->runOnce(); });
}

void ValueObserver::databaseChanged(const Connection::TableSet& tables) {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelledFlag_) {
        return;
    }
    if (running_) {
        // The run may have taken its snapshot before this commit; decide once
        // it knows which tables it read.
        changedWhileRunning_.insert(tables.begin(), tables.end());
        return;
    }
    if (scheduled_) {
        return;  // the queued run has not taken its snapshot yet, so it will see this commit
    }
    if (intersects(tables, region_)) {
        scheduled_ = true;
        pool_.postRead([self = shared_from_this()] { self->runOnce(); });
    }
}

void ValueObserver::databaseReplaced() {
    std::lock_guard lock(mutex_);
    if (finished_ || cancelledFlag_) {
        return;
    }
    if (running_) {
        replacedWhileRunning_ = true;  // its reader may be one of the old file
        return;
    }
    if (!scheduled_) {
        scheduled_ = true;
        pool_.postRead([self = shared_from_this()] { self->runOnce(); });
    }
}

void ValueObserver::cancel() {
    {
        std::lock_guard delivery(deliveryMutex_);
        deliveryCancelled_ = true;
    }
    cancelledFlag_ = true;
}

void ValueObserver::runOnce() {
    {
        std::lock_guard lock(mutex_);
        if (finished_ || cancelledFlag_) {
            scheduled_ = false;
            return;
        }
        running_ = true;
        changedWhileRunning_.clear();
        replacedWhileRunning_ = false;
    }
    Executor::Job delivery;
    Connection::TableSet region;
    std::exception_ptr error;
    try {
        pool_.readOnReader([this, &delivery](Connection& c) { delivery = run_(c); }, &region);
    } catch (...) {
        error = std::current_exception();
    }
    // Posted while still counted as running, so a run started by a later
    // commit cannot post its value ahead of this one.
    if (error) {
        deliver([onError = onError_, error] { onError(error); });
    } else {
        deliver(std::move(delivery));
    }
    bool again = false;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        if (error) {
            finished_ = true;
        } else {
            region_ = std::move(region);
            again = replacedWhileRunning_ || intersects(changedWhileRunning_, region_);
        }
        changedWhileRunning_.clear();
        replacedWhileRunning_ = false;
        scheduled_ = again;
    }
    if (again) {
        pool_.postRead([self = shared_from_this()] { self->runOnce(); });
    }
}

void ValueObserver::deliver(Executor::Job job) {
    if (cancelledFlag_) {
        return;
    }
    executor_.post([self = shared_from_this(), job = std::move(job)] {
        std::lock_guard delivery(self->deliveryMutex_);
        if (!self->deliveryCancelled_) {
            job();
        }
    });
}

}  // namespace quillark
