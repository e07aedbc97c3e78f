#pragma once

#include <QApplication>
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

namespace quillark::test {

// One QApplication on the offscreen platform for the whole test program.
class WidgetTestEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quillark_settings_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

}  // namespace quillark::test
