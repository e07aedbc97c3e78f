#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillark {

// A child process whose standard input and output are pipes to us; standard
// error and the working directory are shared with this process. Destroying the
// handle closes both pipes; the child is expected to exit on the end of its
// input and is reaped (killed first if it does not exit soon).
class ChildProcess {
  public:
    // The child did not answer within the time given to read().
    class Timeout : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    virtual ~ChildProcess() = default;

    virtual int pid() const = 0;
    // Writes all of `bytes` to the child's input. Throws std::system_error when
    // the pipe is broken (the child has exited) or closed.
    virtual void write(std::string_view bytes) = 0;
    // Waits up to `timeout` for output and reads what is available into
    // `buffer`. Returns 0 at the end of the output. Throws Timeout when nothing
    // arrived in time, std::system_error on a read error.
    virtual std::size_t read(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;
    // Closes the child's input so that it sees the end of it.
    virtual void closeInput() = 0;
    // Ends the child at once, whatever it is doing; a read then finds the end
    // of its output. Safe while another thread waits in read().
    virtual void kill() = 0;
};

// Starts child processes. Implementations reap every child they started.
class ChildProcessLauncher {
  public:
    virtual ~ChildProcessLauncher() = default;

    // `arguments` excludes argument 0 (the launcher supplies the executable);
    // `environment` holds "NAME=value" entries and is the child's whole
    // environment. Throws std::system_error when the child can't be started.
    virtual std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments,
                                                 const std::vector<std::string>& environment) = 0;
    // This process's environment as "NAME=value" entries.
    virtual std::vector<std::string> currentEnvironment() const = 0;
};

}  // namespace quillark
