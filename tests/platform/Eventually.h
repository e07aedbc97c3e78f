#pragma once

#include <chrono>
#include <thread>

namespace quillark::test {

// Waits for a condition that another thread or process brings about, checking
// it every few milliseconds up to a generous bound; false when it never held.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace quillark::test
