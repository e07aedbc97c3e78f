#pragma once

#include <cstdint>
#include <functional>

#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "store/Clip.h"

namespace quillark {
class AppModel;
}

namespace quillark::ui {

// The one-step paste of a clip into the application that was in front before
// the panel opened, as a sequence of steps so that its order is plain.
class QuickPaste {
  public:
    struct Steps {
        std::function<bool()> isTrusted;
        std::function<void()> requestTrust;
        // The application that was in front before the panel opened.
        std::function<std::optional<RunningApplication>()> previousApp;
        // Hands what the pasteboard holds to its argument, now or later.
        std::function<void(std::function<void(PasteboardSnapshot)>)> snapshot;
        std::function<void(const Clip&)> copy;
        std::function<std::int64_t()> changeCount;
        // False when the user has gone on to another program since the paste
        // was asked for.
        std::function<bool(const RunningApplication&)> userStayed;
        // False when the application can no longer be brought to the front.
        std::function<bool(const RunningApplication&)> activate;
        std::function<void(PasteboardSnapshot, std::int64_t, const RunningApplication&)>
            pasteAndRestore;
    };

    // The steps over the application model and its platform.
    static Steps stepsFor(AppModel& model);

    // The target is the previous application when the paste is asked for:
    // whichever comes to the front later must not get the keystroke.
    // With trust and a previous application: save the pasteboard and, once
    // everything on it has been read, copy the clip, read the change count
    // after the write, bring the application to the front, then let the
    // model post the keystroke and restore. Without
    // trust: ask for it and only copy; without a previous application, or
    // when it cannot be activated any more (it quit), only copy: a keystroke
    // into whatever window has the focus would be worse than none. Only copy
    // as well when the user went to another program while the pasteboard was
    // read: the window they left is not pulled back in front.
    static void paste(const Clip& clip, const Steps& steps);
};

}  // namespace quillark::ui
