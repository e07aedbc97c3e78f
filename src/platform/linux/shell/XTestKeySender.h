#pragma once

#include <chrono>
#include <memory>

#include "platform/Clock.h"
#include "platform/KeySender.h"
#include "platform/Log.h"
#include "platform/SerialExecutor.h"

namespace quillark {

// Paste shortcuts through the XTest extension, over a display connection of its own on
// a worker thread: waiting for the user's modifier keys never holds up the GUI.
class XTestKeySender final : public KeySender {
  public:
    static constexpr std::chrono::milliseconds pollInterval{10};
    static constexpr std::chrono::milliseconds maxWait{2000};
    // How long the keystroke waits for its window to get the focus back.
    static constexpr std::chrono::milliseconds focusWait{1000};

    XTestKeySender(Clock& clock, Logger log);
    ~XTestKeySender() override;

    std::future<bool> sendPaste(PasteKeys keys, std::function<PasteMoment()> moment) override;

  private:
    struct Display;

    bool post(PasteKeys keys, const std::function<PasteMoment()>& moment);
    bool waitForModifiersUp();
    // Whether `moment` says now before focusWait has passed.
    bool waitForMoment(const std::function<PasteMoment()>& moment);
    // Log why the keystroke was not sent; both answer false.
    bool modifiersHeld();
    bool changedWhileWaiting();

    Clock& clock_;
    Logger log_;
    std::unique_ptr<Display> display_;  // opened on the worker, on first use
    SerialExecutor worker_;             // last: joined before the display closes
};

}  // namespace quillark
