#pragma once

#include <QTest>

#include <fstream>
#include <map>
#include <optional>

#include <string>
#include <vector>

#include "fakes/FakeApplicationCatalog.h"
#include "fakes/FakeFileManager.h"
#include "model/ModelFixture.h"
#include "support/Grab.h"
#include "ui/common/ClipListModel.h"
#include "ui/library/LibraryView.h"
#include "ui/library/LibraryWindow.h"
#include "ui/library/LibraryWindowController.h"

namespace quillark::test {

// The library window over the real application model and a database in a
// temporary folder, with clips put in place by restoring them.
class LibraryFixture : public ModelFixture {
  protected:
    struct Seed {
        Seed(std::int64_t id, ClipKind kind, std::string text, bool pinned = false,
             std::optional<std::string> app = {}, int minutesAgo = 0,
             std::optional<std::string> imagePath = {})
            : id(id),
              kind(kind),
              text(std::move(text)),
              pinned(pinned),
              app(std::move(app)),
              minutesAgo(minutesAgo),
              imagePath(std::move(imagePath)) {}
        std::int64_t id;
        ClipKind kind;
        std::string text;
        bool pinned;
        std::optional<std::string> app;
        int minutesAgo;
        std::optional<std::string> imagePath;
    };

    static Clip clipOf(const Seed& seed, Date now) {
        Clip clip;
        clip.id = seed.id;
        clip.kind = seed.kind;
        clip.text = seed.text;
        if (seed.kind == ClipKind::url) {
            clip.url = seed.text;
        }
        clip.pinned = seed.pinned;
        clip.sourceBundleID = seed.app;
        clip.sourceAppName = seed.app;
        clip.imagePath = seed.imagePath;
        clip.createdAt = now - std::chrono::minutes(seed.minutesAgo);
        clip.lastUsedAt = clip.createdAt;
        clip.contentHash = "hash-" + std::to_string(seed.id);
        clip.byteSize = static_cast<std::int64_t>(seed.text.size());
        return clip;
    }

    void SetUp() override { started(); }

    void seed(const std::vector<Seed>& seeds) {
        std::vector<Clip> clips;
        for (const Seed& s : seeds) {
            clips.push_back(clipOf(s, platform.clock.now()));
            if (s.app && appNames.count(*s.app) > 0) {
                clips.back().sourceAppName = appNames.at(*s.app);
            }
        }
        // Stored as they are: their image files need not exist.
        model->database()->writer().write(
            [&](Connection& db) { AppDatabase::restoreClips(db, clips); });
    }

    ui::LibraryView& open() {
        controller = std::make_unique<ui::LibraryWindowController>(
            *model, ui::LibraryServices{&catalog, &fileManager, [this] { ++settingsOpened; }});
        controller->show();
        return *controller->window()->view();
    }

    bool listed(ui::LibraryView& view, std::size_t count) {
        return settleUntil([&] { return view.clips().size() == count; });
    }

    static std::vector<std::int64_t> idsOf(const std::vector<Clip>& clips) {
        std::vector<std::int64_t> ids;
        for (const Clip& clip : clips) {
            ids.push_back(clip.id.value_or(0));
        }
        return ids;
    }

    FakeApplicationCatalog catalog;
    FakeFileManager fileManager;
    // The name stored with the clips of a source application; its identifier
    // when not listed here.
    std::map<std::string, std::optional<std::string>> appNames;
    std::unique_ptr<ui::LibraryWindowController> controller;
    // How often the library asked for the settings window.
    int settingsOpened = 0;
};

}  // namespace quillark::test
