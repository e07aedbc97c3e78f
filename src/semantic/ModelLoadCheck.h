#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Log.h"

namespace quillark {

// A model file is loaded in this process only after a child process (this
// executable in its model check role) has loaded it and ended cleanly: on a
// damaged file llama.cpp may abort instead of failing, and that must end the
// child, never the application. A file that passed is not checked again while
// its path, size and modification time stay the same.
class ModelLoadCheck {
  public:
    // The first argument that selects the child's role; the model path follows.
    static constexpr const char* kRoleArgument = "--model-check";

    struct Options {
        // A child still loading after this long is given up on (and killed).
        std::chrono::milliseconds timeout = std::chrono::seconds(60);
    };

    ModelLoadCheck(ChildProcessLauncher& launcher, Logger logger);
    ModelLoadCheck(ChildProcessLauncher& launcher, Logger logger, Options options);

    // Returns when `modelFile` loaded in a child (now or earlier); throws
    // EmbedError with the reason otherwise. Blocks for the child's whole run.
    void verify(const std::filesystem::path& modelFile);

    // The child's main routine, given the arguments after kRoleArgument: loads
    // the model the way the application does, writes the verdict on standard
    // output and returns the exit status (0 when it loaded).
    static int runChild(const std::vector<std::string>& arguments, Log& log);

  private:
    struct FileIdentity {
        std::string path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        bool operator==(const FileIdentity&) const = default;
    };

    static FileIdentity identityOf(const std::filesystem::path& modelFile);
    bool passed(const FileIdentity& identity);
    // The child's answer: everything it wrote before its output ended.
    std::string runCheck(const std::filesystem::path& modelFile);
    std::vector<std::string> childEnvironment() const;

    ChildProcessLauncher& launcher_;
    Logger logger_;
    Options options_;
    std::mutex mutex_;
    std::vector<FileIdentity> passed_;
};

}  // namespace quillark
