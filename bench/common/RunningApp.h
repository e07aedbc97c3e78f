#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/BenchLoop.h"

extern char** environ;

namespace quillark::bench {

// The real executable running in the bench's environment, its log appended
// to `log`; asked to quit at the end, and killed if it does not within 10 s.
// $QUILLARK_BENCH_EXECUTABLE starts another build's (to compare).
class RunningApp {
  public:
    RunningApp(std::string executable, const std::filesystem::path& log) {
        if (const char* chosen = std::getenv("QUILLARK_BENCH_EXECUTABLE")) {
            executable = chosen;
        }
        char* argv[] = {executable.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        ::posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningApp() {
        ::kill(pid_, SIGTERM);
        if (!runUntil([this] { return ended(); }, 10'000)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    pid_t pid() const { return pid_; }

    // True once the process has ended (and is reaped).
    bool ended() {
        if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            reaped_ = true;
        }
        return reaped_;
    }

  private:
    pid_t pid_ = 0;
    bool reaped_ = false;
};

}  // namespace quillark::bench
