// The icons of the Apps section, looked up in real desktop entries.
#include <QGuiApplication>
#include <QImage>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/shell/DesktopEntryIndex.h"
#include "platform/linux/shell/XcbApplicationCatalog.h"
#include "support/Images.h"
#include "support/TempDir.h"
#include "ui/common/SymbolIcons.h"
#include "ui/library/AppIcon.h"
#include "ui/library/LibrarySidebar.h"

namespace quillark::ui {
namespace {

namespace fs = std::filesystem;

void writeEntry(const fs::path& folder, const std::string& id, const std::string& name,
                const std::string& icon) {
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name
                                              << "\nExec=true\nIcon=" << icon << "\n";
}

// An application with a desktop entry shows the entry's icon at 16 pixels,
// whatever size the file has; one whose entry has no usable icon, or that has
// no entry at all, shows the generic symbol. Rows read the stored name, else
// the identifier.
TEST(AppIconTest, EntrysIconAtSixteenPixelsElseTheAppSymbolAndTheIdentifier) {
    test::TempDir dir;
    const fs::path applications = dir.path() / "applications";
    fs::create_directories(applications);
    const fs::path iconFile = dir.path() / "editor.png";
    std::ofstream(iconFile, std::ios::binary)
        << test::encodeImage(64, 64, "png", QColor(0, 160, 0));
    writeEntry(applications, "org.example.Editor", "Text Editor", iconFile.string());
    writeEntry(applications, "org.example.Broken", "Broken", (dir.path() / "gone.png").string());
    XcbApplicationCatalog catalog(nullptr, DesktopEntryIndex({applications}), std::nullopt, 0);

    LibrarySidebar sidebar(&catalog);
    const int first = sidebar.rows()->rowCount() + 1;  // after the "Apps" header
    sidebar.setSourceApps({{"org.example.Editor", "Text Editor"},
                           {"org.example.Broken", std::nullopt},
                           {"org.example.Missing", std::nullopt}});
    ASSERT_EQ(sidebar.rows()->rowCount(), first + 3);

    const QImage symbol = SymbolIcons::icon("app").pixmap(AppIcon::kSize).toImage();
    const struct {
        const char* bundleID;
        const char* text;
        bool ownIcon;
    } cases[] = {
        {"org.example.Editor", "Text Editor", true},
        {"org.example.Broken", "org.example.Broken", false},
        {"org.example.Missing", "org.example.Missing", false},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.bundleID);
        const QStandardItem* row = sidebar.rows()->item(first + i);
        EXPECT_EQ(row->text(), c.text);
        EXPECT_EQ(row->data(LibrarySidebar::kScopeRole).value<LibraryScope>(),
                  LibraryScope::app(c.bundleID));
        const AppIcon::Result icon = AppIcon::forApplication(&catalog, c.bundleID);
        EXPECT_EQ(icon.found, c.ownIcon);
        const QImage shown = row->icon().pixmap(AppIcon::kSize).toImage();
        if (c.ownIcon) {
            // 16 pixels of the widgets, in as many device pixels as the
            // screen's scale gives them.
            const QSize device = QSize(16, 16) * qApp->devicePixelRatio();
            EXPECT_EQ(row->icon().availableSizes(), (QList<QSize>{device}));
            EXPECT_EQ(shown.size(), device);
            EXPECT_EQ(shown.pixelColor(12, 12), QColor(0, 160, 0));
        } else {
            EXPECT_EQ(shown, symbol);
        }
    }
}

}  // namespace
}  // namespace quillark::ui
