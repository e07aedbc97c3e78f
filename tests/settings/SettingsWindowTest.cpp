/*
 * Tests `AboutView`'s version text and credits, then the settings window through
 * `SettingsWindowController`. The window is created on the first `show`, reused after it is
 * closed, centred on the pointer's screen at first, and then left where the user moves it. Its
 * height follows the current tab and stays within the screen, and each tab scrolls only when it
 * must. Other tests cover keyboard order and accessible names, label alignment when a shortcut is
 * taken, rereading the login item on every show, and the notice shown when a setting cannot be
 * saved.
 */
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <fstream>

#include "SettingsFixture.h"
#include "platform/linux/shell/XdgAutostartLoginItem.h"
#include "support/Grab.h"
#include "support/KeyboardReach.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/FormSection.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/PrivacySettingsView.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/settings/ShortcutRecorder.h"

namespace quillark {
namespace {

// `versionText` fills each missing part with "?". A version that is not text, such as the number
// 3, also shows as "?".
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
    // There is no window until the first `show`.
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
        // Each tab's symbol name is kept as the tab bar's data for that tab.
        symbols << tabs->tabBar()->tabData(i).toString();
    }
    EXPECT_EQ(titles, (QStringList{"General", "Privacy", "History", "Models", "About"}));
    EXPECT_EQ(symbols, (QStringList{"gearshape", "hand.raised", "clock.arrow.circlepath", "cpu",
                                    "info.circle"}));
    // The keyboard starts on the tabs, so no shortcut field holds the hotkeys off.
    EXPECT_FALSE(shortcuts.suspended());

    const char* names[] = {"settings-general", "settings-privacy", "settings-history",
                           "settings-models", "settings-about"};
    // One image per tab for visual review, named in tab order.
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        test::grabForReview(*window, names[i]);
    }

    // The height follows the tab shown.
    tabs->setCurrentIndex(4);
    const int aboutHeight = window->height();
    tabs->setCurrentIndex(0);
    EXPECT_NE(window->height(), aboutHeight);

    // After closing, `show` brings back the same window rather than making a new one.
    window->close();
    controller.show();
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
}

// The line saying another program holds a shortcut goes under the field; the
// row's label stays level with the field, not halfway down the line.
TEST_F(SettingsWindowTest, AShortcutsLabelStaysLevelWithItsFieldWhenTheKeyIsTaken) {
    startModel();
    // The quick-search shortcut is reported as taken, so its recorder shows the notice under its
    // field.
    shortcuts.setTaken("quickSearch", true);
    ui::SettingsWindowController controller(*model, services());
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* recorder =
        controller.view()->general()->findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    ASSERT_TRUE(recorder->takenNotice()->isVisible());
    QLabel* label = nullptr;
    // The row's label is the one whose buddy is the recorder's field.
    for (QLabel* candidate : controller.view()->general()->findChildren<QLabel*>()) {
        if (candidate->buddy() == recorder->field()) {
            label = candidate;
        }
    }
    ASSERT_NE(label, nullptr);
    // `middle` maps a widget's vertical centre into window coordinates. The label and the field
    // must agree within 1 pixel.
    const auto middle = [window](QWidget* widget) {
        return widget->mapTo(window, QPoint(0, widget->height() / 2)).y();
    };
    EXPECT_NEAR(middle(label), middle(recorder->field()), 1);
    test::grabForReview(*window, "settings-shortcut-taken");
}

// Tab walks each tab's controls in the order they are read, top to bottom,
// and each control has a name.
TEST_F(SettingsWindowTest, TabFollowsTheRowsOfEachTab) {
    startModel();
    // Two exclusions give the Privacy tab rows to walk.
    model->settings().insertExcludedBundleID("org.example.Editor");
    model->settings().insertExcludedBundleID("org.example.Vault");
    ui::SettingsWindowController controller(*model, services());
    controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    ui::SettingsView* tabs = controller.view();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        // An empty string from `tabOrderAgainstLayout` means the focus order matches the layout.
        EXPECT_EQ(test::tabOrderAgainstLayout(controller.window()), "");
        EXPECT_EQ(test::unnamedControls(tabs->currentPage()), std::vector<std::string>{});
        // From the last control Tab goes back to the tabs, not to the page's
        // scroller, which shows no focus.
        const std::vector<QWidget*> chain = test::tabChain(controller.window());
        EXPECT_EQ(
            std::count_if(chain.begin(), chain.end(),
                          [](QWidget* w) { return qobject_cast<QScrollArea*>(w) != nullptr; }),
            0);
    }
    // The General tab offers at least five controls to Tab through.
    EXPECT_GE(test::tabChain(tabs->general()).size(), 5u);

    // A row added while the tab is open takes its place in the round too.
    tabs->setCurrentPage(tabs->privacy());
    model->settings().insertExcludedBundleID("org.example.Mail");
    QApplication::processEvents();
    EXPECT_EQ(test::tabOrderAgainstLayout(controller.window()), "");
    // After the third row is added, the Privacy tab's chain has five controls.
    EXPECT_EQ(test::tabChain(tabs->privacy()).size(), 5u);
}

TEST_F(SettingsWindowTest, EachShowReadsTheLoginItemAgainAndStartsOnTheTabs) {
    startModel();
    test::TempDir config;
    const auto autostart = config.path() / "autostart";
    // A second login item over the same folder stands for onboarding writing the entry on its own.
    const auto makeItem = [&] {
        return XdgAutostartLoginItem(autostart, "com.orvek.Quillark", "Quillark",
                                     "/usr/bin/quillark");
    };
    XdgAutostartLoginItem item = makeItem();
    ui::SettingsWindowController controller(
        *model, {shortcuts, item, catalog, chooser, fileManager, [this] { return data.path(); }});
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* general = controller.view()->general();
    EXPECT_FALSE(general->launchAtLogin()->isChecked());

    // The keyboard goes elsewhere, the window closes, and onboarding (its own
    // login item over the same folder) writes the entry meanwhile.
    auto* recorder = general->findChild<ui::ShortcutRecorder*>("quickSearchRecorder");
    // Focus is moved off the tabs before closing, so the next show must put it back.
    recorder->field()->setFocus();
    window->close();
    makeItem().registerItem();
    controller.show();
    EXPECT_TRUE(general->launchAtLogin()->isChecked());
    EXPECT_EQ(window->focusWidget(), controller.view()->tabBar());
    // With focus back on the tab bar, no recorder field is holding the hotkeys off.
    EXPECT_FALSE(shortcuts.suspended());

    // The user switched the entry off with the session's own tools.
    window->close();
    {
        // The entry is appended to, so the file stays and only its contents change.
        std::ofstream entry(item.entryPath(), std::ios::app);
        entry << "Hidden=true\n";
    }
    controller.show();
    EXPECT_FALSE(general->launchAtLogin()->isChecked());
    // Reading is all a show does: the entry is left as the user made it.
    EXPECT_TRUE(std::filesystem::exists(item.entryPath()));
}

TEST_F(SettingsWindowTest, FirstShownInTheMiddleOfThePointersScreen) {
    startModel();
    ui::SettingsWindowController controller(*model, services());
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect screen = window->screen()->availableGeometry();
    const QPoint centre = window->geometry().center();
    // The frame the window manager adds is not known before the first show.
    EXPECT_LE((centre - screen.center()).manhattanLength(), 10)
        << centre.x() << "," << centre.y() << " on " << screen.width() << "x" << screen.height();
    EXPECT_TRUE(screen.contains(window->geometry()));

    // Afterwards the window stays where the user put it.
    window->move(screen.topLeft() + QPoint(10, 10));
    window->close();
    controller.show();
    EXPECT_EQ(window->pos(), screen.topLeft() + QPoint(10, 10));
}

TEST_F(SettingsWindowTest, TheWindowFollowsItsContentAndKeepsEverySectionInReach) {
    startModel();
    ui::SettingsWindowController controller(*model, services());
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* tabs = controller.view();
    tabs->setCurrentPage(tabs->privacy());
    ASSERT_EQ(tabs->currentPage(), tabs->privacy());
    QTest::qWait(10);
    // The Privacy tab's height with no exclusions, to compare against later.
    const int emptyHeight = window->height();

    const auto storage = [&] {
        for (auto* section : tabs->privacy()->findChildren<ui::FormSection*>()) {
            if (section->header()->text() == "Storage") {
                return section;
            }
        }
        return static_cast<ui::FormSection*>(nullptr);
    };
    ASSERT_NE(storage(), nullptr);
    auto* scroller = qobject_cast<QScrollArea*>(tabs->currentWidget());
    ASSERT_NE(scroller, nullptr);
    // Whether the whole of a widget shows in the window, scrolled as it is now.
    const auto inView = [&](QWidget* widget) {
        const QWidget* viewport = scroller->viewport();
        const QRect inViewport(widget->mapTo(viewport, QPoint()), widget->size());
        const QRect viewportInWindow(viewport->mapTo(window, QPoint()), viewport->size());
        return viewport->rect().contains(inViewport) && window->rect().contains(viewportInWindow);
    };
    EXPECT_TRUE(inView(storage()));

    // A local wait of three 10 ms rounds lets layout and resizing catch up.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(10);
        }
    };
    for (int i = 0; i < 20; ++i) {
        model->settings().insertExcludedBundleID("org.example.App" + std::to_string(i));
    }
    settle();
    test::grabForReview(*window, "settings-privacy-20-apps");
    // Twenty rows make the window taller, but never taller than the screen's available height.
    EXPECT_GT(window->height(), emptyHeight);
    const int available = window->screen()->availableGeometry().height();
    EXPECT_LE(window->height(), available);
    // If the tab's full height fits, there is nothing to scroll. Otherwise scrolling to the bottom
    // must bring the Storage section into view.
    if (tabs->sizeHint().height() <= window->height()) {
        EXPECT_TRUE(inView(storage()));
        EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
    } else {
        // Taller than the screen: the tab scrolls, down to the last section.
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        settle();
        EXPECT_TRUE(inView(storage()));
    }
    // The page never scrolls sideways.
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);

    for (int i = 0; i < 20; ++i) {
        model->settings().removeExcludedBundleID("org.example.App" + std::to_string(i));
    }
    settle();
    // Removing the twenty rows returns the window to its empty height.
    EXPECT_EQ(window->height(), emptyHeight);
    EXPECT_TRUE(inView(storage()));
}

TEST_F(SettingsWindowTest, ASettingThatCantBeSavedHoldsAndTheWindowSaysSo) {
    startModel();
    ui::SettingsWindowController controller(*model, services());
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QLabel* notice = controller.view()->unsavedNotice();
    EXPECT_FALSE(notice->isVisible());
    const int savedHeight = window->height();

    // With the defaults unwritable, the click still changes the setting in memory while the notice
    // reports that it was not saved.
    platform.defaults.writable = false;
    QCheckBox* pause = controller.view()->general()->pauseCapture();
    pause->click();
    EXPECT_TRUE(pause->isChecked());
    EXPECT_TRUE(model->settings().isPaused());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), AppModel::settingsUnsavedText);
    QTest::qWait(10);
    // Below the page, which keeps its room; the notice whole; every tab still in sight.
    auto* tabs = controller.view();
    auto* scroller = qobject_cast<QScrollArea*>(tabs->currentWidget());
    ASSERT_NE(scroller, nullptr);
    const QWidget* viewport = scroller->viewport();
    const QRect page(viewport->mapTo(window, QPoint()), viewport->size());
    // The notice sits below the page's viewport, so the page keeps its room and does not need to
    // scroll.
    EXPECT_GT(notice->geometry().top(), page.bottom());
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(window->rect().contains(notice->geometry()));
    // The notice is at least as wide as its size hint, and the last tab still ends within the tab
    // bar.
    EXPECT_GE(notice->width(), notice->sizeHint().width());
    EXPECT_LE(tabs->tabBar()->tabRect(tabs->count() - 1).right(), tabs->tabBar()->width());
    test::grabForReview(*window, "settings-unsaved");

    // Once saving works again, the next change hides the notice and the window returns to its
    // earlier height.
    platform.defaults.writable = true;
    pause->click();
    EXPECT_FALSE(model->settings().isPaused());
    EXPECT_FALSE(notice->isVisible());
    QTest::qWait(10);
    EXPECT_EQ(window->height(), savedHeight) << "the strip goes with the notice";
}

}  // namespace
}  // namespace quillark
