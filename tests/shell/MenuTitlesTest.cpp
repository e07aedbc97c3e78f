#include <gtest/gtest.h>

#include <QApplication>

#include "app/MenuTitles.h"
#include "app/PreviewPlacement.h"

namespace quillark {
namespace {

// Ten pixels a code unit, so "é" written as e + combining accent is 20 wide.
double tenPerUnit(const QString& text) {
    return 10.0 * text.size();
}

TEST(TruncatedMenuTitle, KeepsWholeCharactersAndTheSpacesBeforeTheCut) {
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");  // 5 units
    const struct {
        QString title;
        double max;
        QString expected;
    } cases[] = {
        {"", 0, ""},
        {"abc", 30, "abc"},                   // exactly fits: unchanged
        {"abcd", 30, "ab\u2026"},             // 2 letters + ellipsis = 30
        {"ab cd", 40, "ab \u2026"},           // the space before the cut stays
        {"abcd", 5, "\u2026"},                // nothing fits, not even the ellipsis
        {"a" + family + "b", 65, "a\u2026"},  // the joined family goes whole
        {"a" + family + "bc", 70, "a" + family + "\u2026"},
        {QString::fromUtf8("ae\xCC\x81z"), 30, "a\u2026"},  // e + accent is one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncatedMenuTitle(c.title, c.max, tenPerUnit), c.expected)
            << c.title.toStdString();
    }
}

TEST(TruncatedMenuTitle, FitsInTheRealMenuFont) {
    const QString title = QString("A long copied sentence that goes on and on ").repeated(6);
    const QString cut = truncatedMenuTitle(title, 360);
    ASSERT_TRUE(cut.endsWith(u'\u2026'));
    EXPECT_TRUE(title.startsWith(cut.chopped(1)));
    EXPECT_LE(menuFontMeasure()(cut), 360);
    EXPECT_GT(menuFontMeasure()(cut.chopped(1) + title.at(cut.size() - 1) + u'\u2026'), 360);
    EXPECT_EQ(truncatedMenuTitle("short", 360), "short");
}

TEST(MenuItemText, ShowsAmpersandsAndTabsAsWritten) {
    EXPECT_EQ(menuItemText("Tom & Jerry"), "Tom && Jerry");
    EXPECT_EQ(menuItemText("&&"), "&&&&");
    EXPECT_EQ(menuItemText("name\tvalue"), "name value");
}

TEST(FontsDraw, TellsACharacterNoFontHasFromOneItHas) {
    const QFont font = QApplication::font("QMenu");
    EXPECT_TRUE(fontsDraw(font, "Pinned"));
    EXPECT_FALSE(fontsDraw(font, QString(QChar(0x0378))));  // no character
    EXPECT_FALSE(fontsDraw(font, QString("A") + QChar(0x0378)));
}

TEST(PreviewPlacement, StandsBesideTheMenuInsideTheVisibleFrame) {
    const QRectF visible(0, 30, 1280, 770);  // a panel on top
    const struct {
        QRectF menu;
        QRectF expected;
    } cases[] = {
        // Enough room on the left: 6 pixels left of the menu, tops level.
        {{900, 30, 250, 500}, {900 - 386, 30, 380, 420}},
        // Left side closer than 386 to the left edge: on the right.
        {{385, 30, 250, 500}, {385 + 250 + 6, 30, 380, 420}},
        {{386, 30, 250, 500}, {0, 30, 380, 420}},
        // Top less than 420 above the bottom: rests on the bottom.
        {{900, 500, 250, 200}, {514, 800 - 420, 380, 420}},
        {{900, 380, 250, 200}, {514, 380, 380, 420}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewPlacement::frame(c.menu, visible), c.expected)
            << c.menu.x() << "," << c.menu.y();
    }
}

TEST(PreviewPlacement, TakesTheScreenUnderTheMenusBottomLeftCorner) {
    const QList<QRectF> screens{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    const QList<QRectF> available{{0, 30, 1280, 770}, {1280, 0, 1920, 1040}};
    const QRectF primary = available[0];
    const struct {
        QRectF menu;
        QRectF expected;
    } cases[] = {
        {{100, 30, 200, 300}, available[0]},   {{1300, 0, 200, 300}, available[1]},
        {{1200, 500, 200, 300}, available[0]},  // straddles; its left edge is on the first
        {{1280, 780, 200, 300}, available[1]},  // bottom-left at (1280, 1080): the second's edge
        {{100, 500, 200, 300}, available[0]},   // resting on the first screen's bottom
        {{-500, 0, 200, 300}, primary},         // on no screen
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewPlacement::visibleFrame(c.menu, screens, available, primary), c.expected)
            << c.menu.x() << "," << c.menu.y();
    }
}

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "shell_menu_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
}  // namespace quillark
