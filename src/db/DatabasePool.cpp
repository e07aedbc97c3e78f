#include "db/DatabasePool.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

#include "db/DatabaseError.h"
#include "db/FileIdentity.h"
#include "platform/FileState.h"

namespace quillark {

namespace {

namespace fs = std::filesystem;

int readerCount(const DatabasePool::Options& options) {
    return std::max(1, options.maxReaders);
}

// Undoes a failed transaction; the failure that led here is the one worth reporting.
void rollBackQuietly(Connection& connection) noexcept {
    if (!connection.inTransaction()) {
        return;
    }
    try {
        connection.execute("ROLLBACK");
    } catch (...) {
    }
}

// Opening a FIFO would hang the first read, and a link would send our writes
// into a file we never made; both are refused before SQLite sees them.
std::string refuseOddFile(std::string path) {
    switch (FileIdentity::kindAt(path)) {
        case FileIdentity::Kind::link:
            throw DatabaseError(SQLITE_CANTOPEN, "The database path " + path +
                                                     " is a symbolic link, which is not followed");
        case FileIdentity::Kind::other:
            throw DatabaseError(
                SQLITE_CANTOPEN,
                "The database path " + path + " is not a regular file (a FIFO, folder or device)");
        case FileIdentity::Kind::none:
        case FileIdentity::Kind::regular:
            break;
    }
    return path;
}

}  // namespace

DatabasePool::DatabasePool(std::string path) : DatabasePool(std::move(path), Options{}) {}

DatabasePool::DatabasePool(std::string path, Options options)
    : path_(refuseOddFile(std::move(path))),
      options_(options),
      writer_(std::make_unique<Connection>(path_, Connection::Role::writer, options.busyTimeout)),
      writerFile_(FileIdentity::ofRegularFile(path_)),
      readQueue_(readerCount(options)) {}

DatabasePool::~DatabasePool() = default;

void DatabasePool::replaceFile(const std::function<void(Connection&)>& finishOld,
                               const std::function<void()>& putNew) {
    if (writerThread_.load() == std::this_thread::get_id()) {
        throw DatabaseError(SQLITE_MISUSE, "The database was reopened inside a write");
    }
    {
        std::lock_guard lock(writerMutex_);
        writerThread_ = std::this_thread::get_id();
        struct Release {
            std::atomic<std::thread::id>& thread;
            ~Release() { thread = std::thread::id{}; }
        } release{writerThread_};
        if (finishOld) {
            // The writer as it is: one opened again here would make a file
            // at the path, where nothing is.
            try {
                finishOld(*writer_);
                if (writer_->inTransaction()) {
                    throw DatabaseError(SQLITE_MISUSE, "A write left its transaction open");
                }
            } catch (...) {
                rollBackQuietly(*writer_);
                throw;
            }
        }
        if (putNew) {
            putNew();
        }
        auto opened =
            std::make_unique<Connection>(path_, Connection::Role::writer, options_.busyTimeout);
        std::vector<std::unique_ptr<Connection>> leftBehind;
        {
            std::lock_guard readersLock(readersMutex_);
            ++generation_;
            leftBehind.swap(idleReaders_);
            openReaders_ -= static_cast<int>(leftBehind.size());
        }
        readerReleased_.notify_all();
        // SQLite neither folds the log into a file gone from its path nor
        // deletes the log files by their names when closing it, which are
        // the new file's now.
        leftBehind.clear();
        writer_ = std::move(opened);
        writerFile_ = FileIdentity::ofRegularFile(path_);
        readOnlyWriterState_.clear();
    }
    for (auto& observer : liveObservers()) {
        observer->databaseReplaced();
    }
}

void DatabasePool::writeOnWriter(const Body& body, bool transaction) {
    if (writerThread_.load() == std::this_thread::get_id()) {
        // Waiting for the writer would wait for ourselves.
        throw DatabaseError(SQLITE_MISUSE, "A write was started inside another write");
    }
    std::exception_ptr error;
    Connection::TableSet committed;
    {
        std::unique_lock lock(writerMutex_, std::try_to_lock);
        if (!lock.owns_lock()) {
            if (waitingForWriterHook_) {
                waitingForWriterHook_();
            }
            lock.lock();
        }
        writerThread_ = std::this_thread::get_id();
        reopenWriterIfWritable();
        Connection& connection = *writer_;
        try {
            if (transaction) {
                connection.execute("BEGIN IMMEDIATE");
            }
            body(connection);
            if (transaction) {
                connection.execute("COMMIT");
            } else if (connection.inTransaction()) {
                throw DatabaseError(SQLITE_MISUSE, "A write left its transaction open");
            }
        } catch (...) {
            error = std::current_exception();
            rollBackQuietly(connection);
        }
        committed = connection.takeCommittedTables();
        writerThread_ = std::thread::id{};
    }
    if (!committed.empty()) {
        notifyCommit(committed);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void DatabasePool::reopenWriterIfWritable() {
    if (!writer_->isReadOnly()) {
        return;
    }
    const std::string state = fileState();
    if (readOnlyWriterState_.empty()) {
        readOnlyWriterState_ = state;  // first seen: nothing to compare with yet
        return;
    }
    if (state == readOnlyWriterState_) {
        return;
    }
    readOnlyWriterState_ = state;
    if (!writerFile_ || FileIdentity::ofRegularFile(path_) != writerFile_) {
        return;
    }
    try {
        auto reopened = std::make_unique<Connection>(
            path_, Connection::Role::writer, options_.busyTimeout, Connection::Missing::fail);
        // Looked at again: a file put at the path while it opened is not ours.
        if (FileIdentity::ofRegularFile(path_) == writerFile_) {
            writer_ = std::move(reopened);
        }
    } catch (const DatabaseError&) {
        // Keep the one that can read; the write reports why it can't.
    }
}

std::string DatabasePool::fileState() const {
    return quillark::fileState({path_, fs::path(path_).parent_path().string()});
}

void DatabasePool::readOnReader(const Body& body, Connection::TableSet* readTables) {
    readOn(acquireReader(), body, readTables);
}

void DatabasePool::readOn(Reader reader, const Body& body, Connection::TableSet* readTables) {
    Connection& connection = *reader.connection;
    std::exception_ptr error;
    try {
        if (readTables) {
            connection.beginTracking();
        }
        connection.execute("BEGIN DEFERRED");
        body(connection);
        connection.execute("COMMIT");
    } catch (...) {
        error = std::current_exception();
        rollBackQuietly(connection);
    }
    if (readTables) {
        *readTables = connection.endTracking();
    }
    releaseReader(std::move(reader));
    if (error) {
        std::rethrow_exception(error);
    }
}

DatabasePool::Reader DatabasePool::acquireReader() {
    std::unique_lock lock(readersMutex_);
    for (;;) {
        readerReleased_.wait(
            lock, [this] { return !idleReaders_.empty() || openReaders_ < readerCount(options_); });
        const std::uint64_t generation = generation_;
        try {
            return openReader(lock);
        } catch (const DatabaseError&) {
            if (openReaders_ == 0) {
                throw;
            }
            // The path may name no database for now (its file deleted or
            // replaced while open): a reader already open serves once free,
            // rather than an observation ending on the error.
            readerReleased_.wait(lock, [&] {
                return !idleReaders_.empty() || generation_ != generation || openReaders_ == 0;
            });
        }
    }
}

DatabasePool::Reader DatabasePool::tryAcquireReader() {
    std::unique_lock lock(readersMutex_);
    if (idleReaders_.empty() && openReaders_ >= readerCount(options_)) {
        return {};
    }
    try {
        return openReader(lock);
    } catch (const DatabaseError&) {
        // The path may name no database for now (its file deleted or moved
        // away while open): no reader, as when all are busy, rather than a
        // failure of the search that asked.
        return {};
    }
}

// With the lock held and a reader idle or still to be opened; takes or opens it.
DatabasePool::Reader DatabasePool::openReader(std::unique_lock<std::mutex>& lock) {
    if (!idleReaders_.empty()) {
        auto reader = std::move(idleReaders_.back());
        idleReaders_.pop_back();
        return {std::move(reader), generation_};
    }
    ++openReaders_;
    const std::uint64_t generation = generation_;
    lock.unlock();
    try {
        return {std::make_unique<Connection>(path_, Connection::Role::reader, options_.busyTimeout),
                generation};
    } catch (...) {
        lock.lock();
        --openReaders_;
        readerReleased_.notify_one();
        throw;
    }
}

void DatabasePool::releaseReader(Reader reader) {
    {
        std::lock_guard lock(readersMutex_);
        if (reader.generation == generation_) {
            idleReaders_.push_back(std::move(reader.connection));
        } else {
            --openReaders_;
        }
    }
    readerReleased_.notify_one();
}

void DatabasePool::notifyCommit(const Connection::TableSet& tables) {
    for (auto& observer : liveObservers()) {
        observer->databaseChanged(tables);
    }
}

std::vector<std::shared_ptr<ValueObserver>> DatabasePool::liveObservers() {
    std::vector<std::shared_ptr<ValueObserver>> live;
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [&live](const std::weak_ptr<ValueObserver>& weak) {
        auto observer = weak.lock();
        if (!observer || observer->cancelled()) {
            return true;
        }
        live.push_back(std::move(observer));
        return false;
    });
    return live;
}

Observation DatabasePool::startObservation(Executor& executor, ValueObserver::Run run,
                                           ValueObserver::OnError onError) {
    auto observer =
        std::make_shared<ValueObserver>(*this, executor, std::move(run), std::move(onError));
    {
        std::lock_guard lock(observersMutex_);
        observers_.push_back(observer);
    }
    observer->start();
    return Observation(std::move(observer));
}

}  // namespace quillark
