#include "app/ExitHook.h"

#include <atomic>
#include <cstdlib>

namespace quillark {
namespace {

// The one process-wide slot exit() can reach: atexit takes no context.
std::atomic<std::function<void()>*>& current() {
    static std::atomic<std::function<void()>*> hook{nullptr};
    return hook;
}

void runCurrent() {
    if (std::function<void()>* run = current().exchange(nullptr)) {
        (*run)();
    }
}

}  // namespace

ExitHook::ExitHook(std::function<void()> run) : run_(std::move(run)) {
    static const bool registered = std::atexit(runCurrent) == 0;
    (void)registered;
    current().store(&run_);
}

ExitHook::~ExitHook() {
    std::function<void()>* mine = &run_;
    current().compare_exchange_strong(mine, nullptr);
}

}  // namespace quillark
