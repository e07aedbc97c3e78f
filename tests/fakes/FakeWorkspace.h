#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Workspace.h"

namespace quillark::test {

// The frontmost application is whatever the test sets; activation requests
// and opened URLs are recorded.
class FakeWorkspace final : public Workspace {
  public:
    class Activations final : public ApplicationActivator {
      public:
        bool activate(const RunningApplication& app) override {
            activated.push_back(app);
            return true;
        }
        bool isInFront(const RunningApplication& app) const override {
            const std::uint32_t front = windowInFront;
            return front == 0 || app.window == front;
        }
        std::vector<RunningApplication> activated;
        // 0: nothing says which window is in front, so every one counts as it.
        std::atomic<std::uint32_t> windowInFront{0};
    };

    // An application this workspace can activate.
    RunningApplication application(std::optional<std::string> bundleID,
                                   std::optional<std::string> name, std::optional<int> pid,
                                   std::uint32_t window = 1) const {
        RunningApplication app;
        app.bundleID = std::move(bundleID);
        app.name = std::move(name);
        app.processID = pid;
        app.window = window;
        app.activator = activations_;
        return app;
    }

    void setFrontmost(std::optional<RunningApplication> app) { frontmost_ = std::move(app); }
    // Makes `app` frontmost and tells the handler, as a window manager would.
    void activate(std::optional<RunningApplication> app) {
        frontmost_ = std::move(app);
        if (handler_) {
            handler_();
        }
    }

    std::optional<RunningApplication> frontmostApplication() const override { return frontmost_; }
    // Named as the real workspace names a program without a desktop entry:
    // by its window class, else its instance, else its executable.
    std::optional<RunningApplication> applicationOf(const ProgramTraits& program) const override {
        if (!program.known()) {
            return std::nullopt;
        }
        const std::string& own = !program.windowClass.empty()      ? program.windowClass
                                 : !program.windowInstance.empty() ? program.windowInstance
                                                                   : program.executable;
        RunningApplication app = application(own, own, program.processID, 0);
        app.windowInstance = program.windowInstance;
        app.windowClass = program.windowClass;
        app.executable = program.executable;
        app.client = program.client;
        return app;
    }
    void setActivationHandler(Handler handler) override { handler_ = std::move(handler); }
    bool openURL(const std::string& url) override {
        openedURLs.push_back(url);
        return openSucceeds;
    }

    const std::vector<RunningApplication>& activated() const { return activations_->activated; }
    // The window the applications this workspace made are told to be in
    // front against (any thread); 0 when that can't be told.
    void setWindowInFront(std::uint32_t window) { activations_->windowInFront = window; }
    bool hasActivationHandler() const { return static_cast<bool>(handler_); }

    std::vector<std::string> openedURLs;
    bool openSucceeds = false;

  private:
    std::optional<RunningApplication> frontmost_;
    Handler handler_;
    std::shared_ptr<Activations> activations_ = std::make_shared<Activations>();
};

}  // namespace quillark::test
