#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "semantic/EmbedError.h"
#include "semantic/IndexHelperClient.h"
#include "semantic/IndexHelperProtocol.h"

namespace quillark {

// The application's side of the index helper: a child process (this executable
// started with "--index-helper") that embeds images and recognises text in
// them. The child is started on the first request, reused while requests keep
// coming, and stopped once it has been idle for a while or after any failed
// exchange; the next request starts a new one. Requests are strictly one at a
// time: the lock is held across the whole blocking round trip.
class IndexHelper final : public IndexHelperClient {
  public:
    struct Options {
        // How long a reply may take before the helper is taken for hung and
        // stopped. A large picture takes 10 to 20 s to embed on an idle CPU and
        // several times that on a busy one (the first image request also loads
        // both models), and a picture that runs out of time is never retried.
        std::chrono::milliseconds replyTimeout = std::chrono::seconds(300);
        Clock::Duration idleStop = std::chrono::seconds(60);
        std::size_t maxReplyBytes = kMaxReplyLineBytes;
    };

    // The helper could not be started at all.
    class StartFailure : public EmbedError {
      public:
        using EmbedError::EmbedError;
    };

    // Starts nothing; the model files need not exist yet.
    IndexHelper(const std::string& textModelPath, const std::string& visionEncoderPath,
                ChildProcessLauncher& launcher, Clock& clock, Logger logger);
    IndexHelper(const std::string& textModelPath, const std::string& visionEncoderPath,
                ChildProcessLauncher& launcher, Clock& clock, Logger logger, Options options);
    ~IndexHelper() override;
    IndexHelper(const IndexHelper&) = delete;
    IndexHelper& operator=(const IndexHelper&) = delete;

    // One round trip. Returns a reply without "error"; throws EmbedError with
    // the reply's text when it holds one (the child keeps running), and
    // EmbedError (StartFailure when the child could not be launched) when the
    // exchange itself failed (the child is stopped).
    IndexHelperResponse send(const std::string& op, const std::string& path);

    // ImageEmbedding: op "image"; nothing when the reply carries no vector.
    std::optional<EmbeddingVector> embedImage(const std::filesystem::path& image) override;
    // OcrClient: op "ocr".
    std::string recognizeText(const std::string& imagePath) override;
    // Kills the child in the middle of a request; any thread.
    void shutDown() override;

    const std::vector<std::string>& arguments() const { return arguments_; }
    // The running child's process id, if one runs.
    std::optional<int> childPid() const;

    // Variables left out of the child's environment.
    static bool keepEnvironmentVariable(std::string_view name);

  private:
    struct Connection {
        std::unique_ptr<ChildProcess> process;
        std::string buffer;
    };

    void start();
    // Names the child a round trip waits for while it lives; throws once
    // the client is shut down.
    class Busy;
    void throwIfShutDown();
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline);
    void stop();
    void scheduleIdleStop(std::int64_t generation);
    void idleLoop(std::stop_token stopToken);

    const std::vector<std::string> arguments_;
    ChildProcessLauncher& launcher_;
    Clock& clock_;
    Logger logger_;
    const Options options_;

    mutable std::mutex mutex_;
    std::optional<Connection> connection_;
    std::int64_t generation_ = 0;

    // The pending idle check: the generation it belongs to and when it is due.
    // Only the newest matters, since an older one would find the generation
    // moved on.
    struct IdleCheck {
        std::int64_t generation;
        Clock::Duration due;
    };
    std::mutex idleMutex_;
    std::condition_variable_any idleWake_;
    std::optional<IdleCheck> idleCheck_;
    std::jthread idleWorker_;

    // Never held while waiting: `shutDown` takes it while a round trip holds
    // `mutex_`. The child it names is not destroyed while named.
    std::mutex busyMutex_;
    ChildProcess* busy_ = nullptr;
    bool shutDown_ = false;
};

}  // namespace quillark
