#include <QComboBox>
#include <QPushButton>

#include "SettingsFixture.h"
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
