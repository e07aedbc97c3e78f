#pragma once

#include <atomic>
#include <system_error>

#include "platform/ChildProcess.h"

namespace quillark::test {

// A launcher that can start nothing (as when the executable is missing);
// counts the attempts.
class FailingChildProcessLauncher final : public ChildProcessLauncher {
  public:
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>&,
                                         const std::vector<std::string>&) override {
        ++launches;
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                "posix_spawn");
    }
    std::vector<std::string> currentEnvironment() const override { return {}; }

    std::atomic<int> launches{0};
};

}  // namespace quillark::test
