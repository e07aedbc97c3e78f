/*
 * Tests the order in which QuickPaste::paste drives its injected steps, using a Recorder whose
 * fake steps log each call as a string. Its flags set trust, whether a previous application
 * exists, whether activation succeeds and whether the snapshot's completion is held back for the
 * test to run later. The expected logs show the snapshot first, the copy only after the snapshot
 * completes, the change count after the copy, and the keystroke with restore only after a
 * successful activation.
 */
#include "ui/panel/QuickPaste.h"

#include <gtest/gtest.h>

namespace quillark::ui {
namespace {

// Steps that write down what is called, in order.
struct Recorder {
    bool trusted = true;
    bool previous = true;
    bool activates = true;
    // When true, the snapshot step keeps its completion in held instead of calling it, so the test
    // decides when the pasteboard read finishes.
    bool holdsSnapshot = false;
    std::vector<std::string> calls;
    // The snapshot's receiver, while the owner is still being read.
    std::function<void(PasteboardSnapshot)> held;
    std::string previousName = "Editor";
    // The user went on to another program while the pasteboard was read.
    bool wentElsewhere = false;

    QuickPaste::Steps steps() {
        QuickPaste::Steps s;
        s.isTrusted = [this] { return trusted; };
        s.requestTrust = [this] { calls.push_back("prompt"); };
        // Builds a new application on each call, so a later change to previousName only reaches
        // calls made after it; isTrusted and previousApp add nothing to calls.
        s.previousApp = [this]() -> std::optional<RunningApplication> {
            if (!previous) {
                return std::nullopt;
            }
            RunningApplication app;
            app.name = previousName;
            return app;
        };
        s.snapshot = [this](std::function<void(PasteboardSnapshot)> done) {
            calls.push_back("snapshot");
            if (holdsSnapshot) {
                held = std::move(done);
                return;
            }
            done(before());
        };
        s.copy = [this](const Clip& clip) { calls.push_back("copy " + clip.text.value_or("")); };
        // The fixed value 42 lets the expected pasteAndRestore line show that the count it
        // receives is this step's result.
        s.changeCount = [this] {
            calls.push_back("changeCount");
            return std::int64_t{42};
        };
        s.userStayed = [this](const RunningApplication&) { return !wentElsewhere; };
        s.activate = [this](const RunningApplication& app) {
            calls.push_back("activate " + app.name.value_or(""));
            return activates;
        };
        // Logs the bytes of the first entry of the first saved item, so "before" shows the
        // snapshot from before() was passed through unchanged.
        s.pasteAndRestore = [this](PasteboardSnapshot saved, std::int64_t count,
                                   const RunningApplication& target) {
            calls.push_back("pasteAndRestore " + saved.front().entries.front().bytes.str() + " " +
                            std::to_string(count) + " " + target.name.value_or(""));
        };
        return s;
    }
    // One item with a single plain-text entry whose bytes are "before".
    static PasteboardSnapshot before() {
        return PasteboardSnapshot{PasteboardItem{{{"public.utf8-plain-text", "before"}}}};
    }
};

// When activate returns false the log ends at activate with no pasteAndRestore, and every
// untrusted case prompts and copies without taking a snapshot.
TEST(QuickPasteTest, OrderOfThePasteByTrustAndPreviousApplication) {
    Clip clip;
    clip.text = "hello";
    const struct {
        bool trusted;
        bool previous;
        bool activates;
        std::vector<std::string> calls;
        const char* why;
    } cases[] = {
        {true,
         true,
         true,
         {"snapshot", "copy hello", "changeCount", "activate Editor",
          "pasteAndRestore before 42 Editor"},
         "trusted with an application to go back to"},
        {true,
         true,
         false,
         {"snapshot", "copy hello", "changeCount", "activate Editor"},
         "the application quit: copy only, no keystroke"},
        {false, true, true, {"prompt", "copy hello"}, "untrusted: one prompt, then copy"},
        {false, false, true, {"prompt", "copy hello"}, "untrusted, nothing in front"},
        {true, false, true, {"copy hello"}, "trusted, nothing in front: no prompt"},
    };
    for (const auto& c : cases) {
        // Aggregate order is trusted, previous, activates, holdsSnapshot, calls, held,
        // previousName; wentElsewhere keeps its false default.
        Recorder recorder{c.trusted, c.previous, c.activates, false, {}, {}, "Editor"};
        QuickPaste::paste(clip, recorder.steps());
        EXPECT_EQ(recorder.calls, c.calls) << c.why;
    }
}

TEST(QuickPasteTest, TheClipWaitsUntilThePasteboardIsReadInFull) {
    Clip clip;
    clip.text = "hello";
    Recorder recorder{true, true, true, true, {}, {}, "Editor"};
    QuickPaste::paste(clip, recorder.steps());
    // The owner is still giving its formats: the clip must not replace them yet.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"snapshot"});
    // Stops the test here instead of calling an empty std::function, which would throw
    // std::bad_function_call.
    ASSERT_TRUE(recorder.held);
    // Meanwhile another application was recorded as the previous one: the
    // keystroke is still for the one the user pasted into.
    recorder.previousName = "Terminal";
    // Finishing the read now runs the rest of the paste; "activate Editor" shows the target comes
    // from the earlier previousApp result, not Terminal.
    recorder.held(Recorder::before());
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"snapshot", "copy hello", "changeCount", "activate Editor",
                                        "pasteAndRestore before 42 Editor"}));
}

TEST(QuickPasteTest, AWindowTheUserLeftWhileThePasteboardWasReadIsNotBroughtBack) {
    Clip clip;
    clip.text = "hello";
    Recorder recorder{true, true, true, true, {}, {}, "Editor"};
    QuickPaste::paste(clip, recorder.steps());
    // Set before the held completion runs, so userStayed returns false when the paste resumes.
    recorder.wentElsewhere = true;
    recorder.held(Recorder::before());
    // Copied for the user to paste by hand; no activation, no keystroke.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"snapshot", "copy hello", "changeCount"}));
}

}  // namespace
}  // namespace quillark::ui
