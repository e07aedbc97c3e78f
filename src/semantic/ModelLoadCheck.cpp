/*
 * Checks a model file by loading it in a child process. verify builds the file's identity from its
 * path, size and modification time, and skips any file whose identity is already in the passed
 * list. Otherwise it launches this executable in the check role, with an adjusted environment, and
 * reads the child's answer until a deadline. runChild is the child's side: it moves the answer
 * channel off standard output, loads the model, and as its last act writes "loaded\n" or a
 * one-line reason. An empty answer means the child wrote nothing, and any answer other than the
 * exact loaded text becomes an EmbedError. The passed list is read and extended only under the
 * mutex.
 */
#include "semantic/ModelLoadCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "semantic/EmbedError.h"
#include "semantic/IndexHelperProtocol.h"
#include "semantic/LlamaEmbedder.h"

namespace quillark {

namespace {

namespace fs = std::filesystem;

// The child's whole answer when the model loaded; anything else is the reason
// it did not.
constexpr std::string_view kLoaded = "loaded\n";
// One pipe write of at most PIPE_BUF bytes arrives whole.
constexpr std::size_t kMaxAnswerBytes = 1024;
// ggml answers an abort by attaching gdb to print a backtrace: slow, and of no
// use for a damaged file.
constexpr std::string_view kNoBacktraceVariable = "GGML_NO_BACKTRACE";

// Each failure message starts with this, naming the file but not its directory.
std::string cantLoad(const fs::path& modelFile) {
    return "Can't load " + modelFile.filename().string();
}

// Three decimals, so a 1.5 second run reads "1.500 seconds".
std::string secondsText(std::chrono::steady_clock::duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f seconds",
                  std::chrono::duration<double>(elapsed).count());
    return text;
}

}  // namespace

// Takes the default Options, whose timeout is 60 seconds.
ModelLoadCheck::ModelLoadCheck(ChildProcessLauncher& launcher, Logger logger)
    : ModelLoadCheck(launcher, logger, Options{}) {}

ModelLoadCheck::ModelLoadCheck(ChildProcessLauncher& launcher, Logger logger, Options options)
    : launcher_(launcher), logger_(logger), options_(options) {}

// The identity is taken before the child runs. If the file is replaced during the check, the old
// size and time are recorded, so the next call sees a new identity and checks the file again.
void ModelLoadCheck::verify(const fs::path& modelFile) {
    const FileIdentity identity = identityOf(modelFile);
    if (passed(identity)) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string answer;
    try {
        answer = runCheck(modelFile);
    } catch (const EmbedError& e) {
        logger_.error("The embedding model could not be loaded: %{public}s", {e.what()});
        throw;
    }
    // An empty answer means the child closed its output without writing, as happens when loading
    // aborts it. Otherwise only the first line is kept, so "bad header\n" becomes "bad header".
    if (answer != kLoaded) {
        const std::string reason =
            answer.empty() ? cantLoad(modelFile) +
                                 ": it ended the process that tried it (the file may be damaged)"
                           : answer.substr(0, answer.find('\n'));
        logger_.error("The embedding model could not be loaded: %{public}s", {reason});
        throw EmbedError(reason);
    }
    logger_.info("Embedding model loaded in a separate process in %{public}s",
                 {secondsText(std::chrono::steady_clock::now() - start)});
    // Two calls for the same file can both run a child before either records it; the find keeps
    // each identity in the list only once.
    std::lock_guard lock(mutex_);
    if (std::find(passed_.begin(), passed_.end(), identity) == passed_.end()) {
        passed_.push_back(identity);
    }
}

// If file_size fails, last_write_time is skipped, so the first error's message is the one thrown.
// A missing file therefore fails here, before any child starts.
ModelLoadCheck::FileIdentity ModelLoadCheck::identityOf(const fs::path& modelFile) {
    std::error_code error;
    FileIdentity identity{modelFile.string(), fs::file_size(modelFile, error), {}};
    if (!error) {
        identity.modified = fs::last_write_time(modelFile, error);
    }
    if (error) {
        throw EmbedError(cantLoad(modelFile) + ": " + error.message());
    }
    return identity;
}

bool ModelLoadCheck::passed(const FileIdentity& identity) {
    std::lock_guard lock(mutex_);
    return std::find(passed_.begin(), passed_.end(), identity) != passed_.end();
}

// The child reads nothing, so its input is closed at once. A failure to launch or to close is
// reported as a start failure.
std::string ModelLoadCheck::runCheck(const fs::path& modelFile) {
    std::unique_ptr<ChildProcess> child;
    try {
        child = launcher_.launch({kRoleArgument, modelFile.string()}, childEnvironment());
        child->closeInput();
    } catch (const std::exception& e) {
        throw EmbedError(cantLoad(modelFile) + ": the process to try it could not start (" +
                         e.what() + ")");
    }
    // One deadline covers the whole read loop, so repeated small reads cannot stretch the wait
    // past options_.timeout. Once the deadline has passed, the time left is clamped to zero rather
    // than made negative.
    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    std::string answer;
    std::array<char, kMaxAnswerBytes> chunk;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::size_t n = 0;
        try {
            n = child->read(chunk, std::max(left, std::chrono::milliseconds(0)));
        } catch (const ChildProcess::Timeout&) {
            // The handle goes with this frame: the launcher kills the child.
            throw EmbedError(cantLoad(modelFile) + ": it was still loading after " +
                             secondsText(options_.timeout));
        } catch (const std::exception& e) {
            throw EmbedError(cantLoad(modelFile) + ": " + e.what());
        }
        // A read of zero ends the answer with whatever has arrived so far, possibly nothing.
        if (n == 0) {
            return answer;
        }
        // Bytes beyond kMaxAnswerBytes are dropped, but reading goes on until the output ends.
        // With 1000 bytes already held, a 100-byte chunk adds only 24.
        answer.append(chunk.data(), std::min(n, kMaxAnswerBytes - answer.size()));
    }
}

// Any inherited entries for the two variables are dropped and then added once each, with this
// process's id and 1. An entry without '=' is compared by its whole text.
std::vector<std::string> ModelLoadCheck::childEnvironment() const {
    std::vector<std::string> environment;
    for (std::string& entry : launcher_.currentEnvironment()) {
        const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
        if (name != kParentPidVariable && name != kNoBacktraceVariable) {
            environment.push_back(std::move(entry));
        }
    }
    environment.push_back(std::string(kParentPidVariable) + "=" + std::to_string(::getpid()));
    environment.push_back(std::string(kNoBacktraceVariable) + "=1");
    return environment;
}

int ModelLoadCheck::runChild(const std::vector<std::string>& arguments, Log& log) {
    // The answer goes to a private copy of standard output; whatever the
    // libraries print goes to standard error.
    const int answerFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    // Exactly one argument, the model path, is expected. Otherwise the child exits with status 2
    // and writes no answer.
    if (arguments.size() != 1) {
        return 2;
    }
    // The answer stays "loaded\n" unless creating the embedder or its query context throws.
    std::string answer(kLoaded);
    int status = 0;
    try {
        // What the application's load does: the embedder and its query context.
        LlamaEmbedder embedder(arguments.front(), log);
        embedder.makeQueryEmbedder();
    } catch (const std::exception& e) {
        answer = e.what();
        // The reason is made one line: newlines become spaces, and it is cut so that with the
        // final newline it fits in kMaxAnswerBytes, the most the parent keeps.
        std::replace(answer.begin(), answer.end(), '\n', ' ');
        answer = answer.substr(0, kMaxAnswerBytes - 1) + "\n";
        status = 1;
    }
    // If the descriptor could not be duplicated, nothing is written and the parent receives an
    // empty answer.
    if (answerFd >= 0) {
        // Written only now, with the model freed: the answer is the last thing the child does.
        [[maybe_unused]] const ssize_t written = ::write(answerFd, answer.data(), answer.size());
        ::close(answerFd);
    }
    return status;
}

}  // namespace quillark
