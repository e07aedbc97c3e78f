#include "ui/panel/QuickPaste.h"

#include "model/AppModel.h"

namespace quillark::ui {

QuickPaste::Steps QuickPaste::stepsFor(AppModel& model) {
    Steps steps;
    steps.isTrusted = [&model] { return model.platform().accessibility.isTrusted(); };
    steps.requestTrust = [&model] { model.platform().accessibility.requestTrust(); };
    steps.hasPreviousApp = [&model] { return model.previousApp().has_value(); };
    steps.snapshot = [&model](std::function<void(PasteboardSnapshot)> done) {
        model.snapshotPasteboard(std::move(done));
    };
    steps.copy = [&model](const Clip& clip) { model.copyClips({clip}); };
    steps.changeCount = [&model] { return model.pasteboardWriter().pasteboard().changeCount(); };
    steps.activatePreviousApp = [&model] {
        const auto& app = model.previousApp();
        return app && app->activate();
    };
    steps.pasteAndRestore = [&model](PasteboardSnapshot saved, std::int64_t count) {
        model.pasteAndRestore(std::move(saved), count);
    };
    return steps;
}

void QuickPaste::paste(const Clip& clip, const Steps& steps) {
    const bool trusted = steps.isTrusted();
    if (trusted && steps.hasPreviousApp()) {
        // The clip replaces the contents only once they are read in full.
        steps.snapshot([clip, steps](PasteboardSnapshot saved) {
            steps.copy(clip);
            const std::int64_t changeCount = steps.changeCount();
            if (steps.activatePreviousApp()) {
                steps.pasteAndRestore(std::move(saved), changeCount);
            }
        });
        return;
    }
    if (!trusted) {
        steps.requestTrust();
    }
    steps.copy(clip);
}

}  // namespace quillark::ui
