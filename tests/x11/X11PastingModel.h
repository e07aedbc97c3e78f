#pragma once

#include "X11Model.h"
#include "platform/linux/XTestKeySender.h"

namespace quillark::test {

// A started application model over the X11 platform whose paste keystroke is
// the real one, for tests that paste into another program's window.
struct X11PastingModel : X11Model {
    X11PastingModel() : X11Model(Unstarted{}) {
        PlatformServices base = platform.services();
        start(PlatformServices{base.main, base.clock, base.log, base.defaults, base.pasteboard,
                               base.pasteboardAccess, base.workspace, base.systemEvents, keys,
                               base.accessibility, base.launcher, base.imageCodec, base.http,
                               base.processID});
    }
    // The model goes first: it holds on to the key sender.
    ~X11PastingModel() { model.reset(); }

    XTestKeySender keys{platform.clock, Logger(platform.log, LogCategory::app)};
};

}  // namespace quillark::test
