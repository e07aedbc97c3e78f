#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include "SettingsFixture.h"
#include "support/Grab.h"
#include "ui/settings/HistorySettingsView.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

class HistorySettingsTest : public test::SettingsFixture {
  protected:
    ui::HistorySettingsView& history() { return *makeView().history(); }

    Clip clipUsed(const std::string& text, std::chrono::hours ago, bool pinned = false) {
        Clip clip;
        clip.kind = ClipKind::text;
        clip.text = text;
        clip.contentHash = "hash:" + text;
        clip.byteSize = 10;
        clip.createdAt = platform.clock.now() - ago;
        clip.lastUsedAt = clip.createdAt;
        clip.pinned = pinned;
        return insert(clip);
    }

    // Picks a row as the user would: the choice, then its activation.
    static void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    int retentionPassesLogged() {
        int passes = 0;
        for (const auto& entry : platform.log.entries()) {
            passes += entry.fullMessage.rfind("Retention removed", 0) == 0 ? 1 : 0;
        }
        return passes;
    }
};

TEST_F(HistorySettingsTest, ShowsTheDefaultsAndFollowsOutsideChanges) {
    auto& tab = history();
    EXPECT_EQ(tab.keepFor()->currentText(), "1 month");
    EXPECT_EQ(tab.keepAtMost()->currentText(), "No limit");
    EXPECT_EQ(tab.useAtMost()->currentText(), "No limit");

    model->settings().setMaxMegabytes(5000);
    EXPECT_EQ(tab.useAtMost()->currentText(), "5 GB");
    model->settings().setRetentionDays(14);  // no such row: none is shown
    EXPECT_EQ(tab.keepFor()->currentIndex(), -1);

    choose(tab.keepAtMost(), "10,000 clips");
    EXPECT_EQ(platform.defaults.integerForKey("history.maxClips"), 10000);
    choose(tab.keepFor(), "Forever");
    EXPECT_EQ(platform.defaults.integerForKey("history.retentionDays"), 0);
}

TEST_F(HistorySettingsTest, EachChangeOfALimitRunsOneRetentionPassThatTheDatabaseObeys) {
    platform.defaults.set("history.retentionDays", std::int64_t{0});
    startModel();
    clipUsed("400 days", 400 * 24h);
    clipUsed("100 days", 100 * 24h);
    clipUsed("40 days", 40 * 24h);
    clipUsed("10 days", 10 * 24h);
    clipUsed("pinned 500 days", 500 * 24h, true);
    clipUsed("today", 1h);
    auto& tab = history();
    int passes = 0;
    QObject::connect(&tab, &ui::HistorySettingsView::retentionPassStarted, [&] { ++passes; });
    settle();
    EXPECT_EQ(passes, 0);  // showing the tab runs none

    struct Step {
        QString choice;
        int passes;
        std::vector<std::string> left;
    };
    const std::vector<Step> steps = {
        {"1 year", 1, {"10 days", "100 days", "40 days", "pinned 500 days", "today"}},
        {"1 year", 1, {"10 days", "100 days", "40 days", "pinned 500 days", "today"}},  // same row
        {"1 month", 2, {"10 days", "pinned 500 days", "today"}},
        {"1 year", 3, {"10 days", "pinned 500 days", "today"}},  // looser brings nothing back
        {"1 week", 4, {"pinned 500 days", "today"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.choice.toStdString());
        choose(tab.keepFor(), step.choice);
        settle();
        EXPECT_EQ(passes, step.passes);
        EXPECT_EQ(storedTexts(), step.left);
    }
    // A pass that removes something says so once; the others remove nothing.
    EXPECT_EQ(retentionPassesLogged(), 3);

    // Two pickers in quick succession: two passes, and the final limits hold.
    choose(tab.keepFor(), "Forever");
    choose(tab.keepAtMost(), "1,000 clips");
    settle();
    EXPECT_EQ(passes, 6);
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"pinned 500 days", "today"}));
}

// A setting that deletes clips changes only by a deliberate pick: nothing that
// merely passes over a closed picker (the wheel while scrolling the page, an
// arrow key or a typed digit while tabbing through) may start a pass.
TEST_F(HistorySettingsTest, OnlyAPickFromTheOpenListChangesALimit) {
    platform.defaults.set("history.retentionDays", std::int64_t{365});
    platform.defaults.set("history.maxClips", std::int64_t{5000});
    platform.defaults.set("history.maxMegabytes", std::int64_t{5000});
    startModel();
    clipUsed("10 days", 10 * 24h);
    clipUsed("today", 1h);
    auto& tab = history();
    tab.show();
    int passes = 0;
    QObject::connect(&tab, &ui::HistorySettingsView::retentionPassStarted, [&] { ++passes; });
    settle();

    const auto wheel = [](QWidget* box, int notch) {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent event(at, box->mapToGlobal(at), QPoint(), QPoint(0, notch * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
    };
    struct Picker {
        QComboBox* box;
        QString shown;
    };
    const std::vector<Picker> pickers = {
        {tab.keepFor(), "1 year"}, {tab.keepAtMost(), "5,000 clips"}, {tab.useAtMost(), "5 GB"}};
    for (const auto& picker : pickers) {
        SCOPED_TRACE(picker.shown.toStdString());
        picker.box->setFocus();
        wheel(picker.box, 1);
        wheel(picker.box, -1);
        for (const auto key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                               Qt::Key_Home, Qt::Key_End}) {
            QTest::keyClick(picker.box, key);
        }
        QTest::keyClicks(picker.box, "1");
        // The same digit as an input method commits it.
        QInputMethodEvent commit;
        commit.setCommitString("1");
        QApplication::sendEvent(picker.box, &commit);
        settle();
        EXPECT_EQ(picker.box->currentText().toStdString(), picker.shown.toStdString());
        EXPECT_FALSE(picker.box->view()->isVisible());
    }
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(model->settings().retentionDays(), 365);
    EXPECT_EQ(model->settings().maxClips(), 5000);
    EXPECT_EQ(model->settings().maxMegabytes(), 5000);
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"10 days", "today"}));
    tab.resize(tab.sizeHint().expandedTo(QSize(480, 240)));
    test::grabForReview(tab, "history-pickers");

    // The keyboard way: Space opens the list, an arrow moves through it, Return picks.
    QComboBox* keepFor = tab.keepFor();
    keepFor->setFocus();
    QTest::keyClick(keepFor, Qt::Key_Space);
    ASSERT_TRUE(keepFor->view()->isVisible());
    QTest::keyClick(keepFor->view(), Qt::Key_Up);
    EXPECT_EQ(model->settings().retentionDays(), 365);  // moving is no pick yet
    QTest::keyClick(keepFor->view(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model->settings().retentionDays(), 90);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"10 days", "today"}));

    // The mouse way: a click on a row of the open list.
    keepFor->showPopup();
    ASSERT_TRUE(keepFor->view()->isVisible());
    const QModelIndex week = keepFor->model()->index(keepFor->findText("1 week"), 0);
    QTest::mouseClick(keepFor->view()->viewport(), Qt::LeftButton, {},
                      keepFor->view()->visualRect(week).center());
    settle();
    EXPECT_EQ(model->settings().retentionDays(), 7);
    EXPECT_EQ(keepFor->currentText(), "1 week");
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"today"});
}

TEST_F(HistorySettingsTest, ClearHistoryAsksFirstAndKeepsPinnedClips) {
    startModel();
    clipUsed("pinned", 1h, true);
    clipUsed("plain", 2h);
    auto& tab = history();

    tab.confirmClear();
    ASSERT_NE(confirmation(), nullptr);
    EXPECT_EQ(confirmation()->text(), "Clear clipboard history?");
    EXPECT_EQ(confirmation()->informativeText(),
              "All clips except pinned ones will be deleted. This can't be undone.");
    answer("Cancel");
    settle();
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"pinned", "plain"}));

    auto* button = tab.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Clear History…");
    button->click();
    answer("Clear History");
    settle();
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"pinned"});
}

}  // namespace
}  // namespace quillark
