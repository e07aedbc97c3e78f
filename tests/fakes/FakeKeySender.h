#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KeySender.h"

namespace quillark::test {

// Records the keystrokes it was asked to post ("ctrl+v", "ctrl+shift+v",
// "shift+insert") and answers each with `answer` (false: the keystroke could
// not be posted).
class FakeKeySender final : public KeySender {
  public:
    std::future<bool> sendPaste(PasteKeys keys) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(keys == PasteKeys::controlV        ? "ctrl+v"
                          : keys == PasteKeys::controlShiftV ? "ctrl+shift+v"
                                                             : "shift+insert");
        std::promise<bool> done;
        done.set_value(answer);
        return done.get_future();
    }
    std::vector<std::string> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    std::atomic<bool> answer{true};

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> posted_;
};

}  // namespace quillark::test
