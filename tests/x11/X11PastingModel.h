#pragma once

#include <memory>

#include "X11Model.h"
#include "fakes/FakeClock.h"
#include "platform/linux/shell/XTestKeySender.h"

namespace quillark::test {

// A started application model over the X11 platform whose paste keystroke is
// the real one, for tests that paste into another program's window. With
// `heldKeys`, the keystroke's wait for the user's modifiers moves on only as
// `keyClock` is advanced.
struct X11PastingModel : X11Model {
    explicit X11PastingModel(bool heldKeys = false) : X11Model(Unstarted{}) {
        keys = std::make_unique<XTestKeySender>(
            heldKeys ? static_cast<Clock&>(keyClock) : platform.clock,
            Logger(platform.log, LogCategory::app));
        PlatformServices base = platform.services();
        start(PlatformServices{base.main, base.clock, base.log, base.defaults, base.pasteboard,
                               base.pasteboardAccess, base.workspace, base.systemEvents, *keys,
                               base.accessibility, base.launcher, base.imageCodec, base.http,
                               base.processID});
    }
    // The model goes first: it holds on to the key sender.
    ~X11PastingModel() { model.reset(); }

    FakeClock keyClock;
    std::unique_ptr<XTestKeySender> keys;
};

}  // namespace quillark::test
