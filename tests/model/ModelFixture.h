#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "model/AppModel.h"
#include "platform/linux/system/QtImageCodec.h"
#include "store/ClipRecord.h"
#include "support/TempDir.h"

namespace quillark::test {

// An application model over the fake platform and a real database in a
// temporary folder. Jobs for the GUI thread run when the test says.
class ModelFixture : public ::testing::Test {
  protected:
    explicit ModelFixture(Executor* captureActor = nullptr) {
        platform.imageCodec = std::make_shared<QtImageCodec>();
        options.dataDirectory = [this] { return data.path(); };
        options.captureActor = captureActor;
        options.startupStep = [this](std::string_view name) { steps.emplace_back(name); };
    }

    AppModel& makeModel() {
        model = std::make_unique<AppModel>(platform.services(), options);
        return *model;
    }
    AppModel& started() {
        makeModel().start();
        settle();
        return *model;
    }
    // A new model started over a data folder that is a plain file, so that
    // its database can't open; the path in the error is too long for a line.
    AppModel& startedWithoutDatabase() {
        model.reset();
        const auto file = data.path() / (std::string(300, 'n') + "-not-a-folder");
        std::ofstream(file) << "x";
        options.dataDirectory = [file] { return file; };
        return started();
    }

    // Runs the GUI thread's jobs until the database and the other threads
    // have been quiet for a moment.
    void settle() {
        platform.main.runAll();
        while (platform.main.runUntilIdle(std::chrono::milliseconds(200)) > 0) {
        }
    }

    // Runs the GUI thread's jobs until `done` holds (false after a generous bound).
    bool settleUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        platform.main.runAll();
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            platform.main.runUntilIdle(std::chrono::milliseconds(20));
        }
        return true;
    }

    // What another program copies, as one plain-text item.
    void copyText(const std::string& text, std::vector<PasteboardEntry> more = {}) {
        std::vector<PasteboardEntry> entries = {{std::string(PasteboardType::string), text}};
        entries.insert(entries.end(), more.begin(), more.end());
        platform.pasteboard.copyFromOutside(entries);
    }
    // Lets the watcher see the latest change.
    void poll() { platform.main.advance(std::chrono::milliseconds(1000)); }

    std::vector<Clip> rows() {
        return model->database()->writer().read([](Connection& db) {
            Statement select = db.prepare("SELECT * FROM clips ORDER BY id");
            return fetchClipRows(select);
        });
    }

    TempDir data;
    FakePlatform platform;
    AppModel::Options options;
    std::vector<std::string> steps;
    std::unique_ptr<AppModel> model;
};

}  // namespace quillark::test
