#pragma once

#include <QByteArray>
#include <QStringList>

#include <memory>

#include "X11ModelPlatform.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "platform/linux/XTestKeySender.h"
#include "support/TempDir.h"

namespace quillark::test {

// A started application model over the X11 platform whose paste keystroke is
// the real one, for tests that paste into another program's window.
struct X11PastingModel {
    X11PastingModel() : platform(apps.path()) {
        writeHelperDesktopEntry(apps.path());
        AppModel::Options options;
        options.dataDirectory = [this] { return data.path(); };
        PlatformServices base = platform.services();
        model = std::make_unique<AppModel>(
            PlatformServices{base.main, base.clock, base.log, base.defaults, base.pasteboard,
                             base.pasteboardAccess, base.workspace, base.systemEvents, keys,
                             base.accessibility, base.launcher, base.imageCodec, base.http,
                             base.processID},
            options);
        model->start();
    }

    // Puts `text` on the clipboard; xclip owns it until the child is gone.
    std::unique_ptr<Child> copy(const QByteArray& text) {
        return std::make_unique<Child>(
            "xclip", QStringList{"-quiet", "-selection", "clipboard", "-i"}, text);
    }

    TempDir data;
    TempDir apps;
    X11ModelPlatform platform;
    XTestKeySender keys{platform.clock, Logger(platform.log, LogCategory::app)};
    std::unique_ptr<AppModel> model;
};

}  // namespace quillark::test
