// The preview warm-up the application runs after start: on later turns
// only, and nothing of it left behind.
#include "ui/common/PreviewWarmUp.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/QtWait.h"

namespace quillark::ui {
namespace {

TEST(PreviewWarmUpTest, RunsOnLaterTurnsShowsNothingAndLeavesNoWidgetBehind) {
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    PreviewWarmUp warmUp;
    QSignalSpy finished(&warmUp, &PreviewWarmUp::finished);
    warmUp.start();
    EXPECT_FALSE(warmUp.isDone());
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);

    bool shown = false;
    ASSERT_TRUE(test::waitQt([&] {
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            shown = shown || window->isVisible();
        }
        return warmUp.isDone();
    }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);

    warmUp.start();  // done: nothing more
    QApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace quillark::ui
