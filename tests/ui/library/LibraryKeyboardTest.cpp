// The library from the keyboard alone: where Down goes after the focus
// arrives, what Return and the Copy key do to the selection, and the keys
// that reach the search field and the settings from anywhere in the window.
#include <QApplication>
#include <QLineEdit>

#include "LibraryFixture.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibrarySidebar.h"

namespace quillark::test {
namespace {

class LibraryKeyboardTest : public LibraryFixture {
  protected:
    // Five clips, newest first (ids 5 to 1).
    void seedFive() {
        seed({{1, ClipKind::text, "alpha report", false, {}, 5},
              {2, ClipKind::text, "bravo report", false, {}, 4},
              {3, ClipKind::text, "charlie notes", false, {}, 3},
              {4, ClipKind::text, "delta notes", false, {}, 2},
              {5, ClipKind::text, "echo notes", false, {}, 1}});
    }
    // A new window each time, the list's keyboard place not set yet.
    ui::LibraryView& openFresh() {
        controller.reset();
        ui::LibraryView& view = open();
        EXPECT_TRUE(listed(view, 5));
        QApplication::setActiveWindow(controller->window());
        return view;
    }
    QPoint rowCentre(ui::LibraryView& view, std::int64_t id) {
        return view.clipList()
            ->visualRect(view.clipModel()->index(view.clipModel()->rowOf(id)))
            .center();
    }
};

// Down moves on from the row the user sees chosen, or takes the first row
// when none is: never from a place the list kept out of sight.
TEST_F(LibraryKeyboardTest, TheFirstDownMovesOnFromWhatIsSeenChosen) {
    struct Case {
        const char* what;
        std::function<void(ui::LibraryView&)> arrive;
        std::set<std::int64_t> afterDown;
    };
    const std::vector<Case> cases = {
        {"Tab into the list with nothing chosen",
         [](ui::LibraryView& view) { view.clipList()->setFocus(Qt::TabFocusReason); },
         {5}},
        {"Tab into the list with a clip chosen elsewhere (the grid)",
         [](ui::LibraryView& view) {
             view.setShowsGrid(true);
             view.selectTile(3, Qt::NoModifier);
             view.setShowsGrid(false);
             view.clipList()->setFocus(Qt::TabFocusReason);
         },
         {2}},
        {"Return in the search field after the only chosen row was let go",
         [this](ui::LibraryView& view) {
             QWidget* rows = view.clipList()->viewport();
             QTest::mouseClick(rows, Qt::LeftButton, {}, rowCentre(view, 3));
             QTest::mouseClick(rows, Qt::LeftButton, Qt::ControlModifier, rowCentre(view, 3));
             ASSERT_TRUE(view.selection().empty());
             view.searchField()->setFocus();
             QTest::keyClick(view.searchField(), Qt::Key_Return);
             ASSERT_EQ(view.selection(), (std::set<std::int64_t>{5}));
         },
         {4}},
        {"Return after a search that left the chosen clip out",
         [this](ui::LibraryView& view) {
             QTest::mouseClick(view.clipList()->viewport(), Qt::LeftButton, {}, rowCentre(view, 4));
             view.searchField()->setFocus();
             QTest::keyClicks(view.searchField(), "report");
             ASSERT_TRUE(settleUntil([&] { return view.clipModel()->rowOf(4) < 0; }));
             QTest::keyClick(view.searchField(), Qt::Key_Return);
         },
         {static_cast<std::int64_t>(-1)}},
    };
    seedFive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::LibraryView& view = openFresh();
        ASSERT_NO_FATAL_FAILURE(c.arrive(view));
        ASSERT_TRUE(view.clipList()->hasFocus());
        QTest::keyClick(view.clipList(), Qt::Key_Down);
        std::set<std::int64_t> expected = c.afterDown;
        if (expected == std::set<std::int64_t>{-1}) {
            // The search's own first row.
            expected = {*view.clips().front().id};
        }
        EXPECT_EQ(view.selection(), expected);
    }
}

// The Copy key copies the chosen clips whole, as the Copy button does, in the
// list and in the grid: never the rows' titles, which are cut to one line.
TEST_F(LibraryKeyboardTest, TheCopyKeyCopiesTheChosenClipsWholeInListAndGrid) {
    std::string long_ = "first line of a long clip\n";
    for (int i = 0; i < 2000; ++i) {
        long_ += "line " + std::to_string(i) + " of the clip's text\n";
    }
    seed({{1, ClipKind::text, long_, false, {}, 2}, {2, ClipKind::text, "short", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    QApplication::setActiveWindow(controller->window());
    const struct {
        bool grid;
        std::set<std::int64_t> chosen;
        std::string copied;
    } cases[] = {
        {false, {1}, long_},
        {true, {1}, long_},
        {false, {1, 2}, "short\n" + long_},
        {true, {2}, "short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.grid ? "grid " : "list ") << c.chosen.size());
        view.setShowsGrid(c.grid);
        view.setSelection(c.chosen);
        QWidget* clips = c.grid ? static_cast<QWidget*>(view.clipGrid())
                                : static_cast<QWidget*>(view.clipList());
        clips->setFocus();
        const int before = platform.pasteboard.writes();
        QTest::keyClick(clips, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(platform.pasteboard.writes(), before + 1);
        EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), c.copied);
    }
    // Nothing chosen: nothing is copied, not even the row under the keyboard.
    view.setShowsGrid(false);
    view.setSelection({});
    const int writes = platform.pasteboard.writes();
    QTest::keyClick(view.clipList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(platform.pasteboard.writes(), writes);
}

// Return in the list does what a double click on the chosen rows does.
TEST_F(LibraryKeyboardTest, ReturnInTheListPastesTheChosenClips) {
    seedFive();
    ui::LibraryView& view = openFresh();
    ui::LibraryClipList* list = view.clipList();
    list->setFocus(Qt::TabFocusReason);
    const int writes = platform.pasteboard.writes();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(platform.pasteboard.writes(), writes) << "nothing chosen, nothing pasted";
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(view.selection(), (std::set<std::int64_t>{4}));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "delta notes");
    QTest::keyClick(list, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "echo notes\ndelta notes");
}

// Ctrl+F reaches the search field and Ctrl+, the settings from wherever the
// keyboard is in the window.
TEST_F(LibraryKeyboardTest, CtrlFAndCtrlCommaWorkFromAnywhereInTheWindow) {
    seedFive();
    ui::LibraryView& view = openFresh();
    view.setQuery("notes");
    for (QWidget* from :
         {static_cast<QWidget*>(view.clipList()), static_cast<QWidget*>(view.sidebar()),
          static_cast<QWidget*>(view.searchField())}) {
        SCOPED_TRACE(from->metaObject()->className());
        from->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(view.searchField()->hasFocus());
        EXPECT_EQ(view.searchField()->selectedText(), "notes") << "typing replaces the query";
        from->setFocus();
        const int opened = settingsOpened;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(settingsOpened, opened + 1);
    }
}

}  // namespace
}  // namespace quillark::test
