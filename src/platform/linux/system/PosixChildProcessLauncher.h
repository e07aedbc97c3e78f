#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/SerialExecutor.h"

namespace quillark {

class ChildReaper;

// Starts children with posix_spawn. Pipes are close-on-exec and every other
// descriptor is closed in the child, so it inherits nothing but its standard
// streams. A child whose handle is gone gets `exitGrace` to end by itself
// (an idle one exits on the end of its input at once; a busy one's answer is
// no longer wanted) and is killed after that; either way it is waited for, so
// no zombie is left. Children are started by a thread of the launcher's own,
// so a child that asks to die with its parent (endWithParent) lives as long
// as the launcher rather than the thread that happened to ask for it.
class PosixChildProcessLauncher final : public ChildProcessLauncher {
  public:
    // The default executable is this program itself.
    explicit PosixChildProcessLauncher(
        std::string executable = "/proc/self/exe",
        std::chrono::milliseconds exitGrace = std::chrono::seconds(2));
    ~PosixChildProcessLauncher() override;

    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& environment) override;
    std::vector<std::string> currentEnvironment() const override;

    // Children handed over for reaping that have not been reaped yet.
    std::size_t unreapedChildren() const;

  private:
    std::string executable_;
    std::shared_ptr<ChildReaper> reaper_;
    // Last: it ends first, and the reaper still waits for what that ends.
    SerialExecutor spawner_;
};

}  // namespace quillark
