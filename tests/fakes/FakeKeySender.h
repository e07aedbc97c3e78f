#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KeySender.h"

namespace quillark::test {

// Records the keystrokes it was asked to post ("ctrl+v", "ctrl+shift+v",
// "shift+insert") and answers each with `answer` (false: the keystroke could
// not be posted). One whose moment is not now when asked is recorded as
// "not sent" and answered false.
class FakeKeySender final : public KeySender {
  public:
    std::future<bool> sendPaste(PasteKeys keys, std::function<PasteMoment()> moment) override {
        if (whileWaiting) {
            whileWaiting();  // what happens while the user's modifiers are still down
        }
        const bool wanted = moment() == PasteMoment::now;
        std::lock_guard lock(mutex_);
        posted_.push_back(!wanted                            ? "not sent"
                          : keys == PasteKeys::controlV      ? "ctrl+v"
                          : keys == PasteKeys::controlShiftV ? "ctrl+shift+v"
                                                             : "shift+insert");
        std::promise<bool> done;
        done.set_value(wanted && answer);
        return done.get_future();
    }
    std::vector<std::string> posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    std::atomic<bool> answer{true};
    // Runs on the sending thread before the check, once per keystroke.
    std::function<void()> whileWaiting;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> posted_;
};

}  // namespace quillark::test
