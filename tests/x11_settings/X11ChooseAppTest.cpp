// "Choose App…" against a real X server: an application chosen by its desktop
// entry is the very identity capture gives its windows, so copies that one of
// its windows makes are skipped, however the entry names it.
#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fakes/FakeFileManager.h"
#include "model/AppModel.h"
#include "platform/linux/shell/XcbApplicationCatalog.h"
#include "settings/FakeApplicationChooser.h"
#include "store/ClipRecord.h"
#include "support/TempDir.h"
#include "ui/settings/PrivacySettingsView.h"
#include "x11/X11Model.h"
#include "x11/X11Support.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::waitUntil;

// The Qt environment is the one X11SettingsTest.cpp registers for this program.

void writeEntry(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
}

class X11ChooseAppTest : public ::testing::Test, protected test::X11Model {
  protected:
    X11ChooseAppTest() : X11Model(false) {}

    // Copies `text` from a window of class `wmClass`, as the program itself would.
    std::unique_ptr<Child> copyFromClass(const QByteArray& wmClass, const std::string& text) {
        const fs::path file = data.path() / "copied.txt";
        std::ofstream(file) << text;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RAW_OWNER_WM_CLASS", QString::fromUtf8(wmClass));
        auto owner = std::make_unique<Child>(
            RAW_OWNER, QStringList{"UTF8_STRING", QString::fromStdString(file.string())},
            QByteArray(), true, environment);
        EXPECT_TRUE(waitUntil([&] { return owner->hasLine("ready"); }));
        return owner;
    }

    std::optional<Clip> clipWithText(const std::string& text) {
        for (auto& clip : clips()) {
            if (clip.text == text) {
                return clip;
            }
        }
        return std::nullopt;
    }

    test::TempDir opt;
};

TEST_F(X11ChooseAppTest, ACopyMadeByAChosenAppIsSkipped) {
    // Named by StartupWMClass.
    writeEntry(apps.path() / "org.example.QuillarkHelper.desktop",
               "Name=Quillark Test Helper\nStartupWMClass=quillark-test-helper\nExec=helper\n");
    // No StartupWMClass, and an id that is not the window class.
    writeEntry(apps.path() / "org.example.Notes.desktop", "Name=Notes\nExec=notes %U\n");
    // A link to an entry installed elsewhere: the id is the link's own name.
    writeEntry(opt.path() / "sketch" / "share" / "sketchpad.desktop", "Name=Sketchpad\nExec=sk\n");
    fs::create_symlink(opt.path() / "sketch" / "share" / "sketchpad.desktop",
                       apps.path() / "sketchpad.desktop");

    XcbApplicationCatalog catalog(test::guiConnection(), DesktopEntryIndex({apps.path()}),
                                  "org.example.Quillark", static_cast<int>(::getpid()));
    test::FakeApplicationChooser chooser;
    test::FakeFileManager fileManager;
    ui::PrivacySettingsView tab(model->settings(), catalog, chooser, fileManager,
                                [this] { return data.path(); });

    struct Case {
        std::string entry;
        QByteArray windowClass;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"org.example.QuillarkHelper.desktop", "quillark-test-helper",
         "org.example.QuillarkHelper"},
        {"org.example.Notes.desktop", "Notes", "org.example.Notes"},
        {"sketchpad.desktop", "Sketchpad", "sketchpad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        qputenv("HELPER_WM_CLASS", c.windowClass);
        Child window(X11_HELPER, {"target"}, QByteArray(), false);
        qunsetenv("HELPER_WM_CLASS");
        ASSERT_TRUE(waitUntil([&] { return window.hasLineStartingWith("ready"); }));
        ASSERT_TRUE(waitUntil([&] {
            const auto app = platform.workspace.frontmostApplication();
            return app && app->processID == window.pid();
        }));

        // In front under the identity the entry gives it; a copy made
        // meanwhile (by xclip, which names it) is recorded before it is excluded.
        EXPECT_EQ(platform.workspace.frontmostApplication()->bundleID, c.id);
        const std::string before = "before excluding " + c.id;
        auto first = copy(QByteArray::fromStdString(before));
        ASSERT_TRUE(waitUntil([&] { return clipWithText(before).has_value(); }));
        EXPECT_EQ(clipWithText(before)->sourceBundleID, "xclip");

        chooser.answer = {{apps.path() / c.entry}};
        emit tab.addAppMenu()->aboutToShow();
        QAction* choose = nullptr;
        for (QAction* action : tab.addAppMenu()->actions()) {
            choose = action->text() == "Choose App…" ? action : choose;
        }
        ASSERT_NE(choose, nullptr);
        choose->trigger();
        EXPECT_EQ(model->settings().excludedBundleIDs().count(c.id), 1u);

        // Copied by the chosen program's own window, still in front.
        const std::string after = "after excluding " + c.id;
        auto second = copyFromClass(c.windowClass, after);
        ASSERT_TRUE(waitUntil([&] {
            return platform.log.contains(LogLevel::info,
                                         "Skipped clipboard change: excluded app " + c.id);
        }));
        EXPECT_FALSE(clipWithText(after));
    }
}

}  // namespace
}  // namespace quillark
