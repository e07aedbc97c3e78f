/*
 * Binds each paste step to the application model and runs them in order. When trusted and a
 * previous application exists, it takes a pasteboard snapshot first, then copies, reads the change
 * count, checks that the user stayed and activates the target before pasting and restoring;
 * otherwise it only copies.
 */
#include "ui/panel/QuickPaste.h"

#include "model/AppModel.h"

namespace quillark::ui {

QuickPaste::Steps QuickPaste::stepsFor(AppModel& model) {
    Steps steps;
    // Each lambda keeps a reference to `model`, so the Steps must not outlive it.
    steps.isTrusted = [&model] { return model.platform().accessibility.isTrusted(); };
    steps.requestTrust = [&model] { model.platform().accessibility.requestTrust(); };
    steps.previousApp = [&model] { return model.previousApp(); };
    steps.snapshot = [&model](std::function<void(PasteboardSnapshot)> done) {
        model.snapshotPasteboard(std::move(done));
    };
    steps.copy = [&model](const Clip& clip) { model.copyClips({clip}); };
    steps.changeCount = [&model] { return model.pasteboardWriter().pasteboard().changeCount(); };
    steps.userStayed = [&model](const RunningApplication& target) {
        return model.userStayedFor(target);
    };
    steps.activate = [](const RunningApplication& app) { return app.activate(); };
    steps.pasteAndRestore = [&model](PasteboardSnapshot saved, std::int64_t count,
                                     const RunningApplication& target) {
        model.pasteAndRestore(std::move(saved), count, target);
    };
    return steps;
}

void QuickPaste::paste(const Clip& clip, const Steps& steps) {
    const bool trusted = steps.isTrusted();
    // The previous application is only asked for once trust is granted.
    std::optional<RunningApplication> target = trusted ? steps.previousApp() : std::nullopt;
    if (target) {
        // The clip replaces the contents only once they are read in full.
        steps.snapshot([clip, steps, target = std::move(*target)](PasteboardSnapshot saved) {
            steps.copy(clip);
            // Read right after the write, so pasteAndRestore gets the count that matches the
            // clip's write.
            const std::int64_t changeCount = steps.changeCount();
            // activate is not called when the user has left, because && stops at the first false.
            if (steps.userStayed(target) && steps.activate(target)) {
                steps.pasteAndRestore(std::move(saved), changeCount, target);
            }
        });
        return;
    }
    // Without trust it asks for trust; in both remaining cases the clip is only copied.
    if (!trusted) {
        steps.requestTrust();
    }
    steps.copy(clip);
}

}  // namespace quillark::ui
