/*
 * Runs the index helper child process for the application and carries requests to it one at a
 * time. send holds mutex_ for the whole round trip. It bumps generation_, starts the child if none
 * runs, registers it through Busy so shutDown can kill it, writes one request line and reads one
 * reply line before a deadline; any failed exchange stops the child. After releasing mutex_, send
 * passes the generation to scheduleIdleStop, and the idle thread stops the child once the due time
 * passes with no newer request. Locks are taken mutex_ before busyMutex_, and idleMutex_ is never
 * held while waiting for mutex_.
 */
#include "semantic/IndexHelper.h"

#include <unistd.h>

#include <array>
#include <csignal>

namespace quillark {

namespace {

constexpr std::string_view kThreadLimitVariable = "OMP_THREAD_LIMIT";

EmbedError quitting() {
    return EmbedError("The application is quitting");
}

std::string secondsText(std::chrono::milliseconds duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

// Checking shutDown_ under the lock that guards busy_ closes the gap after throwIfShutDown. Either
// shutDown sees this child and kills it, or this constructor throws before anything is written.
class IndexHelper::Busy {
  public:
    Busy(IndexHelper& owner, ChildProcess& process) : owner_(owner) {
        std::lock_guard lock(owner_.busyMutex_);
        if (owner_.shutDown_) {
            throw quitting();
        }
        owner_.busy_ = &process;
    }
    ~Busy() {
        std::lock_guard lock(owner_.busyMutex_);
        owner_.busy_ = nullptr;
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    IndexHelper& owner_;
};

IndexHelper::IndexHelper(const std::string& textModelPath, const std::string& visionEncoderPath,
                         ChildProcessLauncher& launcher, Clock& clock, Logger logger)
    : IndexHelper(textModelPath, visionEncoderPath, launcher, clock, logger, Options{}) {}

IndexHelper::IndexHelper(const std::string& textModelPath, const std::string& visionEncoderPath,
                         ChildProcessLauncher& launcher, Clock& clock, Logger logger,
                         Options options)
    : arguments_{"--index-helper", textModelPath, visionEncoderPath},
      launcher_(launcher),
      clock_(clock),
      logger_(logger),
      options_(options) {}

// Joins the idle thread here, while every member still exists, since idleLoop uses this.
// request_stop wakes its condition wait, which takes the stop token, and the token is also passed
// to the clock's sleep.
IndexHelper::~IndexHelper() {
    if (idleWorker_.joinable()) {
        idleWorker_.request_stop();
        idleWorker_.join();
    }
    // The connection closes with the object: the child sees the end of its
    // input and exits, and the launcher reaps it.
}

// Drops names starting with "DYLD_" or "XCTest". start separately drops the inherited
// kParentPidVariable and then sets it anew.
bool IndexHelper::keepEnvironmentVariable(std::string_view name) {
    return !name.starts_with("DYLD_") && !name.starts_with("XCTest");
}

std::optional<int> IndexHelper::childPid() const {
    std::lock_guard lock(mutex_);
    if (!connection_) {
        return std::nullopt;
    }
    return connection_->process->pid();
}

IndexHelperResponse IndexHelper::send(const std::string& op, const std::string& path) {
    std::int64_t generation = 0;
    IndexHelperResponse response;
    {
        std::lock_guard lock(mutex_);
        // Every request bumps the generation, even one that then fails, so an idle check scheduled
        // earlier no longer matches and cannot stop the child under it.
        generation = ++generation_;
        throwIfShutDown();
        if (!connection_) {
            // A StartFailure from here escapes unchanged: there is no connection to stop and no
            // idle check gets scheduled.
            start();
        }
        const auto deadline = std::chrono::steady_clock::now() + options_.replyTimeout;
        try {
            // Gone before the handlers below stop the child.
            const Busy busy(*this, *connection_->process);
            connection_->process->write(encodeRequest({op, path}) + "\n");
            std::optional<std::string> line = readLine(deadline);
            if (!line) {
                throw EmbedError("The index helper quit");
            }
            response = decodeResponse(*line);
        } catch (const ChildProcess::Timeout&) {
            stop();
            throw EmbedError("The index helper did not answer within " +
                             secondsText(options_.replyTimeout) + " seconds");
        } catch (const EmbedError&) {
            stop();
            throw;
        } catch (const std::exception& e) {
            stop();
            throw EmbedError(e.what());
        }
    }
    // This runs outside mutex_ and only after a complete exchange. An error reply still counts as
    // complete, so the child keeps running and the idle timer starts over.
    scheduleIdleStop(generation);
    if (response.error) {
        throw EmbedError(*response.error);
    }
    return response;
}

std::optional<EmbeddingVector> IndexHelper::embedImage(const std::filesystem::path& image) {
    return send("image", image.string()).vector;
}

// Launch failures, and errors whose text TextRecognitionUnavailable recognises, become
// TextRecognitionUnavailable. The StartFailure handler must come first, since StartFailure is an
// EmbedError.
std::string IndexHelper::recognizeText(const std::string& imagePath) {
    try {
        return send("ocr", imagePath).text.value_or(std::string());
    } catch (const StartFailure& e) {
        throw TextRecognitionUnavailable(e.message());
    } catch (const EmbedError& e) {
        if (TextRecognitionUnavailable::isUnavailableMessage(e.message())) {
            throw TextRecognitionUnavailable(e.message());
        }
        throw;
    }
}

// Takes only busyMutex_, never mutex_, so it returns at once even while a round trip holds mutex_.
// Killing the child makes that round trip fail, and the failure stops the child.
void IndexHelper::shutDown() {
    std::lock_guard lock(busyMutex_);
    shutDown_ = true;
    if (busy_ != nullptr) {
        busy_->kill();
    }
}

void IndexHelper::throwIfShutDown() {
    std::lock_guard lock(busyMutex_);
    if (shutDown_) {
        throw quitting();
    }
}

void IndexHelper::start() {
    // A write to a helper that has exited must fail with EPIPE instead of
    // ending the application.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> environment;
    bool threadLimitSet = false;
    for (std::string& entry : launcher_.currentEnvironment()) {
        std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        threadLimitSet = threadLimitSet || name == kThreadLimitVariable;
        if (keepEnvironmentVariable(name) && name != kParentPidVariable) {
            environment.push_back(std::move(entry));
        }
    }
    // Tesseract and ggml run their loops on OpenMP teams whose threads spin at
    // barriers. Measured here: with Tesseract's default team, recognising a
    // 1000x300 picture on a busy machine took 0.3 to 1.5 s instead of about
    // 0.1 s; with two threads it stays near 0.1 s, while a large picture's
    // embedding takes 10 s instead of 5 s (four threads) or 17 s (one) on an
    // idle machine. Two threads is the helper's share unless the user chose.
    if (!threadLimitSet) {
        environment.push_back(std::string(kThreadLimitVariable) + "=2");
    }
    environment.push_back(std::string(kParentPidVariable) + "=" + std::to_string(::getpid()));
    std::unique_ptr<ChildProcess> process;
    try {
        process = launcher_.launch(arguments_, environment);
    } catch (const std::exception& e) {
        throw StartFailure(e.what());
    }
    logger_.info("Index helper started (pid %d)", {static_cast<std::int64_t>(process->pid())});
    connection_ = Connection{std::move(process), {}};
}

// Collects bytes in the connection's buffer until a line feed and returns the line before it; any
// bytes after it stay for the next call. scanned skips bytes already searched. A line longer than
// maxReplyBytes, or a buffer past that size with no line feed yet, raises EmbedError. End of the
// child's output returns nothing.
std::optional<std::string> IndexHelper::readLine(std::chrono::steady_clock::time_point deadline) {
    Connection& connection = *connection_;
    std::size_t scanned = 0;
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        const std::size_t end = connection.buffer.find('\n', scanned);
        if (end != std::string::npos) {
            if (end > options_.maxReplyBytes) {
                break;
            }
            std::string line = connection.buffer.substr(0, end);
            connection.buffer.erase(0, end + 1);
            return line;
        }
        if (connection.buffer.size() > options_.maxReplyBytes) {
            break;
        }
        scanned = connection.buffer.size();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const std::size_t n =
            connection.process->read(chunk, std::max(left, std::chrono::milliseconds(0)));
        if (n == 0) {
            return std::nullopt;
        }
        connection.buffer.append(chunk.data(), n);
    }
    throw EmbedError("The index helper sent a reply longer than " +
                     std::to_string(options_.maxReplyBytes) + " bytes");
}

void IndexHelper::stop() {
    if (!connection_) {
        return;
    }
    connection_->process->closeInput();
    connection_.reset();
    logger_.info("Index helper stopped");
}

// Replaces any pending check, so only the newest request's timer counts. The worker thread is
// started on the first check scheduled.
void IndexHelper::scheduleIdleStop(std::int64_t generation) {
    std::lock_guard lock(idleMutex_);
    idleCheck_ = IdleCheck{generation, clock_.continuousNow() + options_.idleStop};
    if (!idleWorker_.joinable()) {
        idleWorker_ = std::jthread([this](std::stop_token token) { idleLoop(token); });
    }
    idleWake_.notify_all();
}

// Example with idleStop at 60 s: a request at 0 s schedules a check due at 60 s. A request at 30 s
// replaces it with one due at 90 s, so the worker waking at 60 s finds the new due time and sleeps
// again.
void IndexHelper::idleLoop(std::stop_token stopToken) {
    std::unique_lock lock(idleMutex_);
    while (!stopToken.stop_requested()) {
        if (!idleCheck_) {
            idleWake_.wait(lock, stopToken, [this] { return idleCheck_.has_value(); });
            continue;
        }
        const IdleCheck check = *idleCheck_;
        const Clock::Duration now = clock_.continuousNow();
        if (now < check.due) {
            lock.unlock();
            const bool slept = clock_.sleepFor(check.due - now, stopToken);
            lock.lock();
            if (!slept) {
                return;
            }
            // A newer check may have replaced this one meanwhile: look again.
            continue;
        }
        // Cleared before unlocking, so a check scheduled while the child is being stopped is kept
        // for the next turn. Releasing idleMutex_ before taking mutex_ keeps scheduleIdleStop from
        // waiting behind this thread.
        idleCheck_.reset();
        lock.unlock();
        {
            std::lock_guard helperLock(mutex_);
            if (generation_ == check.generation) {
                stop();
            }
        }
        lock.lock();
    }
}

}  // namespace quillark
