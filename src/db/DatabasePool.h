#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/FileIdentity.h"
#include "db/Observation.h"
#include "db/ValueObserver.h"
#include "db/WorkQueue.h"
#include "platform/Executor.h"
#include "platform/SerialExecutor.h"

namespace quillark {

// The database file behind everything: one writer connection (WAL, synchronous
// NORMAL, foreign keys on) that serialises all writes, and up to `maxReaders`
// query-only reader connections for reads that run beside it, each on a
// consistent snapshot. Safe to share between threads.
//
// Callbacks and bodies given to the async calls and observe() must be copyable;
// they run on the pool's threads (bodies) and on the given executor (results),
// which must outlive the pool's work for them.
class DatabasePool {
  public:
    struct Options {
        int maxReaders = 5;
        // How long a write waits for a lock held by another process before failing.
        std::chrono::milliseconds busyTimeout{5000};
    };

    // Opens or creates the file. Throws DatabaseError naming the path when it
    // is not a database or cannot be created or written.
    explicit DatabasePool(std::string path);
    DatabasePool(std::string path, Options options);
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    const std::string& path() const { return path_; }

    // Puts a new file in place of the one open and lets go of every
    // connection to the old file, the writer held for no one else
    // throughout, so that no write reaches the old file after its last look:
    // runs finishOld (when given) on the writer as it is, outside any
    // transaction, then putNew, which puts the new file at the path, then
    // opens the writer on that file. Idle readers of the old file go now,
    // readers in use when they are given back; then every observation reads
    // again. Waits for the write in progress. A throw from finishOld, putNew
    // or the open (DatabaseError) stops there with the old writer kept.
    void replaceFile(const std::function<void(Connection&)>& finishOld,
                     const std::function<void()>& putNew);

    // For tests of writes racing others: called on the thread of a write
    // that finds the writer taken, just before it waits for it. Set it
    // before any write.
    void setWaitingForWriterHook(std::function<void()> hook) {
        waitingForWriterHook_ = std::move(hook);
    }

    // Runs fn(Connection&) in a write transaction (BEGIN IMMEDIATE ... COMMIT) and
    // returns its value; any exception rolls everything back and is rethrown.
    // Blocks: for worker threads. A write inside a write on one thread throws.
    template <typename Fn>
    auto write(Fn&& fn) -> std::invoke_result_t<Fn&, Connection&> {
        return withResult(fn, [this](const Body& body) { writeOnWriter(body, true); });
    }

    // Runs fn on the writer outside any transaction, for work that must manage
    // its own (pragmas that only apply outside one, the migrator).
    template <typename Fn>
    auto writeWithoutTransaction(Fn&& fn) -> std::invoke_result_t<Fn&, Connection&> {
        return withResult(fn, [this](const Body& body) { writeOnWriter(body, false); });
    }

    // Runs fn(Connection&) on a reader inside one read transaction, so every
    // statement sees the same snapshot; returns its value. Blocks: for worker threads.
    template <typename Fn>
    auto read(Fn&& fn) -> std::invoke_result_t<Fn&, Connection&> {
        return withResult(fn, [this](const Body& body) { readOnReader(body, nullptr); });
    }

    // read(), but only on a reader that is idle or can still be opened:
    // returns false at once, without running fn, when every reader is busy
    // or a new one can't be opened (the path naming no database for now).
    // For a second reader inside a read, which must never wait for one (every
    // reader could be waiting for another).
    template <typename Fn>
    bool tryRead(Fn&& fn) {
        auto reader = tryAcquireReader();
        if (!reader.connection) {
            return false;
        }
        readOn(
            std::move(reader), [&fn](Connection& c) { fn(c); }, nullptr);
        return true;
    }

    // write() on the pool's writer thread, one at a time in call order; then
    // onValue(result) (or onValue() for void) or onError(exception_ptr) is posted to `executor`.
    template <typename Fn, typename OnValue, typename OnError>
    void asyncWrite(Fn fn, Executor& executor, OnValue onValue, OnError onError) {
        writeQueue_.post(
            asyncJob([this, fn]() mutable { return write(fn); }, executor, onValue, onError));
    }

    // read() on a pool thread; the result is posted like asyncWrite's.
    template <typename Fn, typename OnValue, typename OnError>
    void asyncRead(Fn fn, Executor& executor, OnValue onValue, OnError onError) {
        readQueue_.post(
            asyncJob([this, fn]() mutable { return read(fn); }, executor, onValue, onError));
    }

    // Observes the value of read(Connection&): posts onValue(value) to `executor`
    // with a first value, then again after every commit that wrote a table the
    // latest run read (triggers' effects included). Reads run on pool threads;
    // re-runs that pile up fold into one, so the last value delivered always
    // reflects the last commit. A failing read posts onError(exception_ptr) and
    // ends the observation. Keep the returned handle: destroying it ends it.
    template <typename Fn, typename OnValue, typename OnError>
    [[nodiscard]] Observation observe(Fn read, Executor& executor, OnValue onValue,
                                      OnError onError) {
        using R = std::decay_t<std::invoke_result_t<Fn&, Connection&>>;
        ValueObserver::Run run = [read, onValue](Connection& c) mutable -> Executor::Job {
            auto value = std::make_shared<R>(read(c));
            return [value, onValue]() mutable { onValue(std::move(*value)); };
        };
        return startObservation(executor, std::move(run), ValueObserver::OnError(onError));
    }

  private:
    friend class ValueObserver;
    using Body = std::function<void(Connection&)>;
    // A reader in use, with the generation of the file it was opened on.
    struct Reader {
        std::unique_ptr<Connection> connection;
        std::uint64_t generation = 0;
    };

    template <typename Fn, typename Impl>
    static auto withResult(Fn& fn, Impl&& impl) -> std::invoke_result_t<Fn&, Connection&> {
        using R = std::invoke_result_t<Fn&, Connection&>;
        if constexpr (std::is_void_v<R>) {
            impl([&fn](Connection& c) { fn(c); });
        } else {
            std::optional<R> result;
            impl([&fn, &result](Connection& c) { result.emplace(fn(c)); });
            return std::move(*result);
        }
    }

    template <typename Call, typename OnValue, typename OnError>
    static Executor::Job asyncJob(Call call, Executor& executor, OnValue onValue, OnError onError) {
        return [call, &executor, onValue, onError]() mutable {
            using R = std::invoke_result_t<Call&>;
            try {
                if constexpr (std::is_void_v<R>) {
                    call();
                    executor.post([onValue]() mutable { onValue(); });
                } else {
                    auto value = std::make_shared<R>(call());
                    executor.post([value, onValue]() mutable { onValue(std::move(*value)); });
                }
            } catch (...) {
                executor.post(
                    [error = std::current_exception(), onError]() mutable { onError(error); });
            }
        };
    }

    void writeOnWriter(const Body& body, bool transaction);
    // With the writer's lock held: a writer that could only read the file is
    // opened again once the file (or its folder) has changed, say its mode
    // was mended; until then each write fails at once. Only the file it has
    // open is opened again: where the path names another file or nothing
    // (the file moved away), it stays as it is, and no file is made there.
    void reopenWriterIfWritable();
    // Owner, mode and change time of the file and its folder.
    std::string fileState() const;
    // A read transaction on a reader; with `readTables`, also the tables it read.
    void readOnReader(const Body& body, Connection::TableSet* readTables);
    void readOn(Reader reader, const Body& body, Connection::TableSet* readTables);
    // Waits for an idle reader or room for a new one; where a new one can't
    // be opened while others are, waits for one of those.
    Reader acquireReader();
    // An idle reader, or a new one while under the limit; none otherwise,
    // also when a new one can't be opened.
    Reader tryAcquireReader();
    Reader openReader(std::unique_lock<std::mutex>& lock);
    // Keeps it for the next read, or closes it when it reads a file left behind.
    void releaseReader(Reader reader);
    void notifyCommit(const Connection::TableSet& tables);
    // The observations not yet ended.
    std::vector<std::shared_ptr<ValueObserver>> liveObservers();
    Observation startObservation(Executor& executor, ValueObserver::Run run,
                                 ValueObserver::OnError onError);
    void postRead(WorkQueue::Job job) { readQueue_.post(std::move(job)); }

    std::string path_;
    Options options_;

    std::mutex writerMutex_;
    std::unique_ptr<Connection> writer_;
    std::optional<FileIdentity> writerFile_;  // the file the writer has open, taken as it opened
    std::string readOnlyWriterState_;         // fileState() when the writer was found read-only
    std::atomic<std::thread::id> writerThread_{};
    std::function<void()> waitingForWriterHook_;

    std::mutex readersMutex_;
    std::condition_variable readerReleased_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    int openReaders_ = 0;
    // Raised by each replaceFile(): readers of an older one read a file left behind.
    std::uint64_t generation_ = 0;

    std::mutex observersMutex_;
    std::vector<std::weak_ptr<ValueObserver>> observers_;

    // Last, so their threads stop before the connections close; writes queued
    // at destruction still finish (and may post reads, hence this order).
    WorkQueue readQueue_;
    SerialExecutor writeQueue_;
};

}  // namespace quillark
