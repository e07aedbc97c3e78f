#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/model/AppModel.h"
#include "fakes/FakePlatform.h"
#include "support/TempDir.h"

namespace quillark::test {

// An application model over the fake platform and a real database in a
// temporary folder. Jobs for the GUI thread run when the test says.
class ModelFixture : public ::testing::Test {
  protected:
    explicit ModelFixture(Executor* captureActor = nullptr) {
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

    // Runs the GUI thread's jobs until the database and the other threads
    // have been quiet for a moment.
    void settle() {
        platform.main.runAll();
        while (platform.main.runUntilIdle(std::chrono::milliseconds(200)) > 0) {
        }
    }

    TempDir data;
    FakePlatform platform;
    AppModel::Options options;
    std::vector<std::string> steps;
    std::unique_ptr<AppModel> model;
};

}  // namespace quillark::test
