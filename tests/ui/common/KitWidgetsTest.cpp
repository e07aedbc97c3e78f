/*
 * Tests the small shared widgets. SymbolIcons maps a symbol name to theme icon names, falls back
 * to a drawing shipped with the app, and records the symbol on the object it decorates.
 * EmptyStateView shows a symbol, a title and an optional description. ClipboardAccessBanner maps a
 * numeric access behaviour to a message. KindPicker is a menu of clip kinds. The helpers
 * pictureOf, menuTexts and checkedItems turn icons and menus into values that can be compared, and
 * several tests save screenshots through grabForReview.
 */
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "support/Grab.h"
#include "ui/common/ClipboardAccessBanner.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/KindPicker.h"
#include "ui/common/SymbolIcons.h"

namespace quillark::ui {
namespace {

using Case = LibraryScope::Case;

// themeNames gives an ordered list of candidate names, and only its first entry is checked. An
// unknown symbol has no theme names but still gets a non-null icon.
TEST(SymbolIconsTest, KnownSymbolsMapToThemeNamesAndAlwaysGetAnIcon) {
    const struct {
        const char* symbol;
        const char* firstThemeName;
    } cases[] = {
        {"magnifyingglass", "edit-find"},
        {"exclamationmark.triangle.fill", "dialog-warning"},
        {"doc.on.clipboard", "edit-paste"},
        {"photo", "image-x-generic"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(SymbolIcons::themeNames(c.symbol).isEmpty()) << c.symbol;
        EXPECT_EQ(SymbolIcons::themeNames(c.symbol).front().toStdString(), c.firstThemeName);
        EXPECT_FALSE(SymbolIcons::icon(c.symbol).isNull()) << c.symbol;
    }
    EXPECT_TRUE(SymbolIcons::themeNames("no.such.symbol").isEmpty());
    EXPECT_FALSE(SymbolIcons::icon("no.such.symbol").isNull());

    QLabel label;
    // apply records the symbol on the label or action so that symbolOf can read it back; the 12 is
    // passed only in the label call.
    SymbolIcons::apply(&label, "pin.fill", 12);
    EXPECT_EQ(SymbolIcons::symbolOf(&label), "pin.fill");
    QAction action;
    SymbolIcons::apply(&action, "link");
    EXPECT_EQ(SymbolIcons::symbolOf(&action), "link");
}

// Rendering at a fixed 32×32 size and scale 1.0, in one pixel format, lets two icons be compared
// pixel for pixel whatever the screen scale or source format.
QImage pictureOf(const QIcon& icon) {
    return icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every listed symbol's shipped drawing must be non-null, hold more than two distinct pixel
// values, and differ bit for bit from every other symbol's drawing.
TEST(SymbolIconsTest, EverySymbolShipsADrawingOfItsOwn) {
    // Keyed by the base64 of the raw pixels: emplace refuses a duplicate key, and it->second then
    // names the symbol drawn the same way earlier.
    std::map<QString, std::string> seen;  // picture bits -> symbol
    for (const std::string_view symbol : SymbolIcons::symbols()) {
        SCOPED_TRACE(std::string(symbol));
        const QImage picture = pictureOf(SymbolIcons::shipped(symbol));
        ASSERT_FALSE(picture.isNull());
        // Something is drawn: neither empty nor one flat colour.
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                colours.insert(picture.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 2U);
        const QString bits = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes())
                .toBase64());
        const auto [it, fresh] = seen.emplace(bits, std::string(symbol));
        EXPECT_TRUE(fresh) << "drawn like " << it->second;
    }
    // shipped gives nothing for an unknown name; icon instead falls back to a placeholder, as the
    // later test shows.
    EXPECT_TRUE(SymbolIcons::shipped("no.such.symbol").isNull());
}

// icon looks in the current theme, then in the Adwaita fallback that ensureTheme sets, and only
// then at the shipped drawing.
TEST(SymbolIconsTest, ThemesFirstThenAdwaitaThenOurOwnNeverAStandIn) {
    SymbolIcons::ensureTheme();
    EXPECT_EQ(QIcon::fallbackThemeName(), "Adwaita");
    // Asserted because the comparison below needs Adwaita's copy icon to be found.
    ASSERT_TRUE(QIcon::hasThemeIcon("edit-copy")) << "the setup installs adwaita-icon-theme";
    // Adwaita has a copy icon but no pin: the pin is ours, not a warning sign.
    EXPECT_NE(pictureOf(SymbolIcons::icon("doc.on.doc")),
              pictureOf(SymbolIcons::shipped("doc.on.doc")));
    EXPECT_EQ(pictureOf(SymbolIcons::icon("pin.fill")),
              pictureOf(SymbolIcons::shipped("pin.fill")));

    // No theme at all: every symbol is drawn by us, an unknown one as a placeholder.
    const QString theme = QIcon::themeName();
    // Both the theme and the fallback are pointed at a missing theme so that no lookup can
    // succeed.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    for (const std::string_view symbol : SymbolIcons::symbols()) {
        EXPECT_EQ(pictureOf(SymbolIcons::icon(symbol)), pictureOf(SymbolIcons::shipped(symbol)))
            << symbol;
    }
    // The placeholder for an unknown symbol is the shipped "app.dashed" drawing.
    EXPECT_EQ(pictureOf(SymbolIcons::icon("no.such.symbol")),
              pictureOf(SymbolIcons::shipped("app.dashed")));
    // The theme names are process-wide, so they are put back for the tests that run later in the
    // same process.
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

TEST(EmptyStateViewTest, ShowsSymbolTitleAndOptionalDescription) {
    EmptyStateView view;
    view.setContent("doc.on.clipboard", "No clips yet", "Copy something and it shows up here.");
    view.resize(300, 200);
    // Shown first, because isVisible is false for any widget never shown, whatever its content.
    view.show();
    EXPECT_EQ(view.symbolName(), "doc.on.clipboard");
    EXPECT_EQ(view.title(), "No clips yet");
    auto* description = view.findChild<QLabel*>("emptyStateDescription");
    EXPECT_TRUE(description->isVisible());
    test::grabForReview(view, "empty-state");
    // Passing an empty description hides the description label that was visible before.
    view.setContent("square.stack", "3 Clips Selected", {});
    EXPECT_FALSE(description->isVisible());
}

// In the table, 1 gives the "ask" text and 3 gives the "deny" text, as do unlisted values such as
// 7 and -1. 0 and 2 give no message. The banner is visible exactly when a message exists.
TEST(ClipboardAccessBannerTest, ShownOnlyWhileTheSettingKeepsCaptureOff) {
    const QString ask =
        "Capture is off: the system would ask on every copy. Set Quillark to Allow.";
    const QString deny = "Capture is off: Quillark isn't allowed to read the clipboard.";
    const struct {
        int behavior;
        std::optional<QString> message;
    } cases[] = {{0, std::nullopt}, {1, ask}, {2, std::nullopt}, {3, deny}, {7, deny}, {-1, deny}};

    QWidget window;
    int opened = 0;
    // The banner is parented to the window. The callback only counts clicks, so the test can see
    // how often the button ran it.
    auto* banner = new ClipboardAccessBanner([&] { ++opened; }, &window);
    window.show();
    for (const auto& c : cases) {
        EXPECT_EQ(ClipboardAccessBanner::message(c.behavior), c.message) << c.behavior;
        banner->setAccessBehavior(c.behavior);
        EXPECT_EQ(banner->isVisible(), c.message.has_value()) << c.behavior;
        if (c.message) {
            EXPECT_EQ(banner->messageText(), *c.message);
        }
    }
    banner->setAccessBehavior(3);
    EXPECT_EQ(banner->button()->text(), "Open Privacy Settings\u2026");
    banner->resize(720, banner->sizeHint().height());
    test::grabForReview(*banner, "access-banner");
    // A click runs the callback once and leaves the banner up; only a behaviour with no message
    // hides it.
    banner->button()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(banner->isVisible());
    banner->setAccessBehavior(2);
    EXPECT_FALSE(banner->isVisible());
}

// Separators become "-" so that the whole menu layout compares as one string list.
QStringList menuTexts(const KindPicker& picker) {
    QStringList texts;
    for (QAction* action : picker.menuActions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

QStringList checkedItems(const KindPicker& picker) {
    QStringList checked;
    for (QAction* action : picker.menuActions()) {
        if (action->isChecked()) {
            checked << action->text();
        }
    }
    return checked;
}

// setKind updates the label, the icon and the checked item without emitting kindChanged. Only
// triggering a menu action emits, and only when the kind actually changes.
TEST(KindPickerTest, MenuLabelAndChoices) {
    KindPicker picker;
    QSignalSpy changes(&picker, &KindPicker::kindChanged);
    EXPECT_EQ(menuTexts(picker),
              QStringList({"All", "Pinned", "-", "Text", "Links", "Images", "Files"}));
    EXPECT_EQ(picker.toolTip(), "Show only one kind of clip");
    EXPECT_EQ(picker.text(), "All");
    EXPECT_EQ(SymbolIcons::symbolOf(&picker), "tray.full");
    EXPECT_EQ(checkedItems(picker), QStringList{"All"});

    picker.setKind(Case::images);
    EXPECT_EQ(picker.text(), "Images");
    EXPECT_EQ(SymbolIcons::symbolOf(&picker), "photo");
    EXPECT_EQ(checkedItems(picker), QStringList{"Images"});
    EXPECT_EQ(changes.count(), 0);

    // Index 1 is Pinned in the layout checked above.
    picker.menuActions()[1]->trigger();  // Pinned
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().front().value<LibraryScope>(), LibraryScope(Case::pinned));
    picker.menuActions()[1]->trigger();  // the same again: no change
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(picker.kind(), LibraryScope(Case::pinned));

    // Today has no entry in the menu, so the picker falls back to the "All" label and icon with
    // nothing checked.
    picker.setKind(Case::today);
    EXPECT_EQ(picker.text(), "All");
    EXPECT_EQ(SymbolIcons::symbolOf(&picker), "tray.full");
    EXPECT_TRUE(checkedItems(picker).isEmpty());
    picker.show();
    test::grabForReview(picker, "kind-picker");
}

}  // namespace
}  // namespace quillark::ui
