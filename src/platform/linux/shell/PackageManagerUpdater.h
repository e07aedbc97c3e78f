#pragma once

#include <functional>
#include <string>

#include "platform/Updater.h"

namespace quillark {

// Linux packages are updated by the system's package manager, so there is
// nothing to start; a check only tells the user where updates come from.
class PackageManagerUpdater final : public Updater {
  public:
    using Inform = std::function<void(const std::string& title, const std::string& text)>;
    explicit PackageManagerUpdater(Inform inform) : inform_(std::move(inform)) {}

    void start() override {}
    void checkForUpdates() override;

    static constexpr const char* kTitle = "Check for Updates";
    static constexpr const char* kText =
        "Quillark is updated by your package manager together with the rest of the system.";

  private:
    Inform inform_;
};

}  // namespace quillark
