#pragma once

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <vector>

#include "X11ModelPlatform.h"
#include "X11Support.h"
#include "model/AppModel.h"
#include "store/ClipRecord.h"
#include "support/TempDir.h"

namespace quillark::test {

// Every clip `model` has stored, oldest first.
inline std::vector<Clip> storedClips(AppModel& model) {
    return model.database()->writer().read([](Connection& db) {
        Statement select = db.prepare("SELECT * FROM clips ORDER BY id");
        return fetchClipRows(select);
    });
}

// A started application model over the X11 platform, with a history and an
// applications folder of its own; the folder names the test helper program
// unless asked not to.
struct X11Model {
    explicit X11Model(bool helperEntry = true) : platform(apps.path()) {
        if (helperEntry) {
            writeHelperDesktopEntry(apps.path());
        }
        start(platform.services());
    }

    std::vector<Clip> clips() { return storedClips(*model); }
    // Puts `text` on the clipboard; xclip owns it until the child is gone.
    static std::unique_ptr<Child> copy(const QByteArray& text) {
        return std::make_unique<Child>(
            "xclip", QStringList{"-quiet", "-selection", "clipboard", "-i"}, text);
    }

    TempDir data;
    TempDir apps;
    X11ModelPlatform platform;
    std::unique_ptr<AppModel> model;

  protected:
    // For a derived fixture that starts the model with services of its own.
    struct Unstarted {};
    explicit X11Model(Unstarted) : platform(apps.path()) { writeHelperDesktopEntry(apps.path()); }

    void start(PlatformServices services) {
        AppModel::Options options;
        options.dataDirectory = [this] { return data.path(); };
        model = std::make_unique<AppModel>(services, options);
        model->start();
    }
};

}  // namespace quillark::test
