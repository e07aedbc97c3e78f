#include <QLabel>
#include <QTabBar>
#include <QTest>

#include "SettingsFixture.h"
#include "support/Grab.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/SettingsWindowController.h"

namespace quillark {
namespace {

TEST(AboutViewTest, VersionTextAndCredits) {
    struct Case {
        QVariantMap info;
        QString text;
    };
    const std::vector<Case> cases = {
        {{{"version", "1.2"}, {"build", "27"}}, "Version 1.2 (27)"},
        {{{"build", "27"}}, "Version ? (27)"},
        {{{"version", 3}, {"build", "27"}}, "Version ? (27)"},  // not text
        {{}, "Version ? (?)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::AboutView::versionText(c.info), c.text);
    }
    EXPECT_EQ(ui::AboutView::credits(),
              "Built with llama.cpp (MIT), EmbeddingGemma 2 weights (Apache 2.0), Qt (LGPL 3.0), "
              "SQLite (public domain), Tesseract (Apache 2.0), OpenBLAS (BSD), and libcurl (curl "
              "licence).");
}

class SettingsWindowTest : public test::SettingsFixture {};

TEST_F(SettingsWindowTest, FiveTabsInAWindowMadeOnceAndBroughtBack) {
    startModel();
    ui::SettingsWindowController controller(*model, services());
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->width(), 500);

    auto* tabs = controller.view();
    QStringList titles;
    QStringList symbols;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
        symbols << tabs->tabBar()->tabData(i).toString();
    }
    EXPECT_EQ(titles, (QStringList{"General", "Privacy", "History", "Models", "About"}));
    EXPECT_EQ(symbols, (QStringList{"gearshape", "hand.raised", "clock.arrow.circlepath", "cpu",
                                    "info.circle"}));
    // The keyboard starts on the tabs, so no shortcut field holds the hotkeys off.
    EXPECT_FALSE(shortcuts.suspended());

    const char* names[] = {"settings-general", "settings-privacy", "settings-history",
                           "settings-models", "settings-about"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        test::grabForReview(*window, names[i]);
    }

    // The height follows the tab shown.
    tabs->setCurrentIndex(4);
    const int aboutHeight = window->height();
    tabs->setCurrentIndex(0);
    EXPECT_NE(window->height(), aboutHeight);

    window->close();
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace quillark
