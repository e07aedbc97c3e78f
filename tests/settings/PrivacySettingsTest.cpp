/*
 * Tests the Privacy settings page: the rows of excluded applications, the "Add App" menu built
 * from running applications in the fake catalog, "Choose App…" through the fake chooser, and
 * revealing the data folder. The fixture reads rows as "identity=name" strings and rebuilds the
 * menu by emitting `aboutToShow`, as opening it would. The last test uses the real desktop-entry
 * index and catalog to check that an identity stored by "Choose App…" makes capture skip a copy
 * made while that application is in front.
 */
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <fstream>

#include "SettingsFixture.h"
#include "capture/PasteboardWatcher.h"
#include "platform/linux/shell/DesktopEntryIndex.h"
#include "platform/linux/shell/XcbApplicationCatalog.h"
#include "ui/settings/AppLabel.h"
#include "ui/settings/PrivacySettingsView.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;

class PrivacySettingsTest : public test::SettingsFixture {
  protected:
    ui::PrivacySettingsView& privacy() { return *makeView().privacy(); }

    // The rows' identities and names, top to bottom.
    std::vector<std::string> rows(ui::PrivacySettingsView& tab) {
        // Removed rows are deleted later. Flushing deferred deletes keeps their labels out of
        // `findChildren`.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::string> result;
        for (auto* label : tab.findChildren<ui::AppLabel*>()) {
            result.push_back(label->parentWidget()->objectName().toStdString() + "=" +
                             label->name().toStdString());
        }
        return result;
    }
    // The "Add App" items as they are when the menu opens.
    QStringList menuItems(ui::PrivacySettingsView& tab) {
        // The menu is filled when it is about to show, so the signal is emitted before its actions
        // are read. Separators are written as "--".
        emit tab.addAppMenu()->aboutToShow();
        QStringList items;
        for (QAction* action : tab.addAppMenu()->actions()) {
            items << (action->isSeparator() ? "--" : action->text());
        }
        return items;
    }
    QAction* menuItem(ui::PrivacySettingsView& tab, const QString& text) {
        // The menu is rebuilt here too, so the item found reflects the current exclusions;
        // `nullptr` if there is no such item.
        emit tab.addAppMenu()->aboutToShow();
        for (QAction* action : tab.addAppMenu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }
};

TEST_F(PrivacySettingsTest, RowsGoByIdentityAndTheMenuByName) {
    catalog.install("a.b.alpha", "alpha");
    catalog.install("a.b.Zeta", "Zeta", "/nonexistent/zeta.png");
    catalog.install("org.example.Tools", "My.app Tools");
    catalog.install("org.example.Beta", "beta");
    catalog.install("org.keepassxc.KeePassXC", "KeePassXC");
    catalog.install("org.example.Quillark", "Quillark");
    // Beta runs twice, and the catalog's own identity is Quillark, so the menu below lists four
    // names.
    catalog.own = "org.example.Quillark";
    catalog.running = {
        "a.b.Zeta",  "org.example.Tools",       "org.example.Beta",    "org.example.Beta",
        "a.b.alpha", "org.keepassxc.KeePassXC", "org.example.Quillark"};
    startModel();
    auto& tab = privacy();

    // With nothing excluded, there are no rows and the empty-state label shows.
    EXPECT_TRUE(rows(tab).empty());
    const auto labels = tab.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->text() == "No apps excluded" && l->isVisibleTo(&tab);
    }));
    // By name without regard to case; ".app" taken out; no password manager,
    // no Quillark, each application once.
    EXPECT_EQ(menuItems(tab),
              (QStringList{"alpha", "beta", "My Tools", "Zeta", "--", "Choose App…"}));

    menuItem(tab, "Zeta")->trigger();
    menuItem(tab, "alpha")->trigger();
    // `exclude` takes an identity the catalog does not know, bypassing the menu.
    tab.exclude("gone.app.id");
    // Capital letters come first; an unknown identity shows as itself.
    EXPECT_EQ(rows(tab), (std::vector<std::string>{"a.b.Zeta=Zeta", "a.b.alpha=alpha",
                                                   "gone.app.id=gone.app.id"}));
    // The stored setting holds the identities in the same order as the rows.
    EXPECT_EQ(platform.defaults.stringArrayValue("capture.excludedBundleIDs"),
              (std::vector<std::string>{"a.b.Zeta", "a.b.alpha", "gone.app.id"}));
    EXPECT_EQ(menuItems(tab), (QStringList{"beta", "My Tools", "--", "Choose App…"}));
    // `rows` walks these same labels, so index 0 is Zeta and index 2 is the unknown identity.
    const auto icons = tab.findChildren<ui::AppLabel*>();
    EXPECT_EQ(icons[0]->iconName(), "app.dashed");  // its icon file is missing
    EXPECT_EQ(icons[2]->iconName(), "app.dashed");

    // The remove button names the application and removes its row.
    QToolButton* remove = nullptr;
    // The remove buttons are told apart only by their accessible names.
    for (auto* button : tab.findChildren<QToolButton*>()) {
        if (button->accessibleName() == "Stop excluding alpha") {
            remove = button;
        }
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(rows(tab), (std::vector<std::string>{"a.b.Zeta=Zeta", "gone.app.id=gone.app.id"}));
    // Alpha returns to the menu in its sorted place.
    EXPECT_EQ(menuItems(tab), (QStringList{"alpha", "beta", "My Tools", "--", "Choose App…"}));

    // Outside changes show too.
    model->settings().setExcludedBundleIDs({});
    EXPECT_TRUE(rows(tab).empty());
}

TEST_F(PrivacySettingsTest, ChooseAppAddsWhatDescribesAnApplicationAndFiltersNothing) {
    catalog.files["/apps/one.desktop"] = {"org.example.One", "One", ""};
    catalog.files["/apps/keepass.desktop"] = {"org.keepassxc.KeePassXC", "KeePassXC", ""};
    startModel();
    auto& tab = privacy();

    // A cancelled chooser is still counted as asked, and nothing is stored.
    chooser.answer = std::nullopt;  // cancelled
    menuItem(tab, "Choose App…")->trigger();
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_TRUE(model->settings().excludedBundleIDs().empty());

    // The text file is not among the catalog's files and is skipped. KeePassXC is added even
    // though the menu leaves it out.
    chooser.answer = {{"/apps/one.desktop", "/apps/notes.txt", "/apps/keepass.desktop"}};
    tab.chooseApps();
    EXPECT_EQ(model->settings().excludedBundleIDs(),
              (std::set<std::string>{"org.example.One", "org.keepassxc.KeePassXC"}));
}

TEST_F(PrivacySettingsTest, ShowInFileManagerRevealsTheDataFolderWhenThereIsOne) {
    startModel();
    auto& tab = privacy();
    tab.showHistoryInFileManager();
    // The reveal carries one list holding the data folder.
    ASSERT_EQ(fileManager.revealed.size(), 1u);
    EXPECT_EQ(fileManager.revealed[0], std::vector<fs::path>{data.path()});

    // Here the data-folder function throws. The call returns without a new reveal, and the
    // exception does not reach the test.
    ui::PrivacySettingsView broken(model->settings(), catalog, chooser, fileManager,
                                   []() -> fs::path { throw std::runtime_error("no home"); });
    broken.showHistoryInFileManager();
    EXPECT_EQ(fileManager.revealed.size(), 1u);
}

// The identity "Choose App…" stores is the one capture compares: a copy made
// while that application is in front is not recorded.
TEST_F(PrivacySettingsTest, AnApplicationChosenFromItsDesktopEntryIsSkippedByCapture) {
    const fs::path apps = data.path() / "share" / "applications";
    fs::create_directories(apps);
    // The entry gives the window class "notes-app", which is what `index.find` is given below.
    std::ofstream(apps / "org.example.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nStartupWMClass=notes-app\n";
    // The catalog is the real one, over the same folders as the workspace's index.
    const DesktopEntryIndex index({apps});
    XcbApplicationCatalog realCatalog(nullptr, index, std::nullopt, 0);
    const auto entry = index.find("notes-app", "notes");  // what the workspace names the window
    ASSERT_TRUE(entry);

    startModel();
    ui::PrivacySettingsView tab(model->settings(), realCatalog, chooser, fileManager,
                                [this] { return data.path(); });
    chooser.answer = {{apps / "org.example.Notes.desktop"}};
    tab.chooseApps();
    // The identity stored from the file is the same one the index finds for the window.
    ASSERT_EQ(model->settings().excludedBundleIDs(), std::set<std::string>{entry->id});

    // `frontmost` sets which application the fake workspace reports in front. `copy` puts text on
    // the pasteboard as another program would and hands the change to the model.
    const auto frontmost = [&](const std::string& id, int pid) {
        RunningApplication app;
        app.bundleID = id;
        app.processID = pid;
        platform.workspace.setFrontmost(app);
    };
    const auto copy = [&](const std::string& text) {
        platform.pasteboard.copyFromOutside(
            std::vector<PasteboardEntry>{{std::string(PasteboardType::string), text}});
        model->handlePasteboardChange(platform.pasteboard);
    };
    frontmost(entry->id, 777);
    copy("a secret from the excluded application");
    // The skipped copy is logged with the excluded identity.
    EXPECT_TRUE(platform.log.contains(LogLevel::info, "excluded app org.example.Notes"));

    // A copy from another application afterwards is recorded, and alone:
    // capture keeps the order of copies, so the first one was never queued.
    frontmost("org.example.Other", 778);
    copy("an ordinary copy");
    // Storing runs on other threads, so the loop settles until a text appears or 30 seconds pass.
    // `storedTexts` returns the texts sorted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (storedTexts().empty() && std::chrono::steady_clock::now() < deadline) {
        settle();
    }
    EXPECT_EQ(storedTexts(), std::vector<std::string>{"an ordinary copy"});
}

}  // namespace
}  // namespace quillark
