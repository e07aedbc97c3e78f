#pragma once

#include <QApplication>
#include <QLocale>
#include <memory>

#include <gtest/gtest.h>

namespace quillark::test {

// One QApplication for a whole widget test program, on the platform the test
// runs with (offscreen unless it is an X11 test), in a fixed English locale so
// texts compare the same on every machine.
class WidgetApp : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quillark_widget_tests";
        static char* argv[] = {name, nullptr};
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

}  // namespace quillark::test
