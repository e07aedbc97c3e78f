// The library view over the real model: sections, the search key, list and
// grid, the selection rules and the detail column.
#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>

#include "LibraryFixture.h"
#include "support/Images.h"
#include "support/KeyboardReach.h"
#include "support/QtWait.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/EmptyStateView.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark::test {
namespace {

using ui::LibraryScope;

class LibraryViewTest : public LibraryFixture {
  protected:
    QStringList sidebarTexts(ui::LibraryView& view) {
        QStringList texts;
        QStandardItemModel* rows = view.sidebar()->rows();
        for (int row = 0; row < rows->rowCount(); ++row) {
            texts << rows->item(row)->text();
        }
        return texts;
    }
    QPoint centreOf(QListView* list, int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    }
    // Presses a row and moves the pointer away as a drag does; returns the
    // text the drag carries, or nothing when no drag started.
    std::optional<QString> dragFrom(QListView* list, int row) {
        QWidget* area = list->viewport();
        const QPoint from = centreOf(list, row);
        const QPoint away(QApplication::startDragDistance() + 4, 0);
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseMove(area, from + away);
        QTest::mouseMove(area, from + away * 2);
        std::optional<QString> text;
        if (auto* drag = list->findChild<QDrag*>(); drag && drag->mimeData()) {
            text = drag->mimeData()->text();
        }
        QTest::mouseRelease(area, Qt::LeftButton, {}, from + away * 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return text;
    }
};

TEST_F(LibraryViewTest, AppsSectionFollowsSourcesAndAVanishedAppKeepsItsScope) {
    ui::LibraryView& view = open();
    const QStringList fixed = {"All Clips", "Pinned", "Kinds", "Text",      "Links",      "Images",
                               "Files",     "Date",   "Today", "Yesterday", "Last 7 Days"};
    EXPECT_EQ(sidebarTexts(view), fixed);
    EXPECT_EQ(view.sidebar()->list()->accessibleName(), "Library sections");

    // Most clips first; a row reads the stored name, else the identifier,
    // never the name the desktop entry has now.
    catalog.install("org.example.Editor", "Editor", "text-editor");
    appNames = {{"org.example.Editor", "Text Editor"},
                {"org.example.Viewer", "Image Viewer"},
                {"org.example.Nameless", std::nullopt}};
    seed({{1, ClipKind::text, "a", false, "org.example.Viewer"},
          {2, ClipKind::text, "b", false, "org.example.Nameless"},
          {3, ClipKind::text, "c", false, "org.example.Editor"},
          {4, ClipKind::text, "d", false, "org.example.Nameless"},
          {5, ClipKind::text, "e", false, "org.example.Editor"},
          {6, ClipKind::text, "f", false, "org.example.Editor"}});
    ASSERT_TRUE(settleUntil([&] { return sidebarTexts(view).size() == fixed.size() + 4; }));
    EXPECT_EQ(sidebarTexts(view).mid(fixed.size()),
              (QStringList{"Apps", "Text Editor", "org.example.Nameless", "Image Viewer"}));
    QStandardItemModel* rows = view.sidebar()->rows();
    const int last = rows->rowCount() - 1;
    EXPECT_EQ(rows->item(last)->data(ui::LibrarySidebar::kScopeRole).value<LibraryScope>(),
              LibraryScope::app("org.example.Viewer"));

    view.setScope(LibraryScope::app("org.example.Viewer"));
    ASSERT_TRUE(listed(view, 1));
    bool deleted = false;
    model->deleteClips({1}, true, [&](std::vector<Clip>) { deleted = true; });
    ASSERT_TRUE(
        settleUntil([&] { return deleted && sidebarTexts(view).size() == fixed.size() + 3; }));
    EXPECT_EQ(sidebarTexts(view).mid(fixed.size()),
              (QStringList{"Apps", "Text Editor", "org.example.Nameless"}));
    ASSERT_TRUE(listed(view, 0));
    EXPECT_EQ(view.scope(), LibraryScope::app("org.example.Viewer"));

    model->deleteClips({2, 3, 4, 5, 6}, true);
    ASSERT_TRUE(settleUntil([&] { return sidebarTexts(view) == fixed; }));
    EXPECT_EQ(view.scope(), LibraryScope::app("org.example.Viewer"));
}

// A name longer than the sidebar is wide ends in "…" within it, whole in its
// tooltip, rather than running past the edge under a scroll bar.
TEST_F(LibraryViewTest, ALongAppNameIsCutToTheSidebar) {
    const QString name = "An Application With A Really Quite Long Display Name";
    appNames = {{"org.example.Long", name.toStdString()}};
    seed({{1, ClipKind::text, "a", false, "org.example.Long"}});
    ui::LibraryView& view = open();
    QStandardItemModel* rows = view.sidebar()->rows();
    ASSERT_TRUE(settleUntil([&] { return rows->item(rows->rowCount() - 1)->text() == name; }));
    QListView* list = view.sidebar()->list();
    const QRect row = list->visualRect(rows->index(rows->rowCount() - 1, 0));
    EXPECT_LE(row.right(), list->viewport()->width());
    EXPECT_LT(list->viewport()->width(), list->fontMetrics().horizontalAdvance(name));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(rows->item(rows->rowCount() - 1)->toolTip(), name);
}

TEST_F(LibraryViewTest, NoSectionAndAllShareAKeyWhileATrailingSpaceRestarts) {
    seed({{1, ClipKind::text, "alpha"}, {2, ClipKind::text, "beta", true}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    const int started = view.searchesStarted();
    view.setScope(std::nullopt);
    view.setScope(LibraryScope());
    EXPECT_EQ(view.searchesStarted(), started);

    view.setQuery("alpha");
    const bool searching = view.isSearching();
    view.setQuery("alpha ");
    EXPECT_EQ(view.searchesStarted(), started + 2);
    EXPECT_EQ(view.isSearching(), searching);
    EXPECT_FALSE(view.sortButton()->isEnabled());
    view.setQuery("   ");
    EXPECT_TRUE(view.sortButton()->isEnabled());

    view.setQuery("");
    view.setScope(LibraryScope::Case::text);
    view.setKind(LibraryScope::Case::pinned);
    ASSERT_TRUE(listed(view, 1));
    EXPECT_EQ(view.clips().front().id, 2);
}

TEST_F(LibraryViewTest, GridChoiceOutlivesTheWindowAndKeepsTheSelection) {
    seed({{1, ClipKind::text, "one"}, {2, ClipKind::text, "two"}});
    {
        ui::LibraryView& view = open();
        ASSERT_TRUE(listed(view, 2));
        view.setSelection({2});
        grabForReview(*controller->window(), "library-list");
        view.gridButton()->click();
        EXPECT_TRUE(view.showsGrid());
        EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2}));
        grabForReview(*controller->window(), "library-grid");
    }
    ui::LibraryView& again = open();
    EXPECT_TRUE(again.showsGrid());
    EXPECT_TRUE(platform.defaults.boolForKey("libraryShowsGrid"));
}

TEST_F(LibraryViewTest, GridClicksSelectToggleAndIgnoreEmptySpace) {
    seed({{1, ClipKind::text, "one", false, {}, 3},
          {2, ClipKind::text, "two", false, {}, 2},
          {3, ClipKind::text, "three", false, {}, 1}});
    ui::LibraryView& view = open();
    view.setShowsGrid(true);
    ASSERT_TRUE(listed(view, 3));
    ui::LibraryClipGrid* grid = view.clipGrid();
    QWidget* area = grid->viewport();

    QTest::mouseClick(area, Qt::LeftButton, {}, centreOf(grid, 0));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{3}));
    QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 0));
    EXPECT_TRUE(view.selection().empty());

    QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 0));
    QTest::mouseClick(area, Qt::LeftButton, Qt::ControlModifier, centreOf(grid, 2));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1, 3}));
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 2, area->height() - 2));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1, 3}));
    QTest::mouseClick(area, Qt::LeftButton, {}, centreOf(grid, 2));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1}));
}

// A drag carries the clip that was pressed: one row of several selected ones
// (the selection stays as it was), or the tile under the pointer in the grid.
TEST_F(LibraryViewTest, ADragCarriesThePressedRowsClip) {
    seed({{1, ClipKind::text, "one", false, {}, 3},
          {2, ClipKind::text, "two", false, {}, 2},
          {3, ClipKind::text, "three", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 3));
    ui::LibraryClipList* list = view.clipList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(list, 2));
    ASSERT_EQ(view.selection(), (std::set<std::int64_t>{1, 3}));

    struct Case {
        int row;
        QString text;
    };
    for (const auto& c : std::vector<Case>{{2, "one"}, {0, "three"}}) {
        EXPECT_EQ(dragFrom(list, c.row), c.text);
        EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1, 3}));
    }

    view.setShowsGrid(true);
    ui::LibraryClipGrid* grid = view.clipGrid();
    for (const auto& c : std::vector<Case>{{1, "two"}, {2, "one"}}) {
        EXPECT_EQ(dragFrom(grid, c.row), c.text);
    }
}

TEST_F(LibraryViewTest, TheListNeverScrollsSidewaysAndLongRowsElide) {
    // More rows than fit (a vertical scroll bar takes its width from the
    // rows), one with a title far wider than the window.
    std::vector<Seed> seeds{{1, ClipKind::text, std::string(400, 'w'), false, {}, 0}};
    for (int i = 2; i <= 40; ++i) {
        seeds.emplace_back(i, ClipKind::text, "clip number " + std::to_string(i), false,
                           std::nullopt, i);
    }
    seed(seeds);
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 40));
    QListView* list = view.clipList();
    QTest::qWait(20);
    test::grabForReview(*controller->window(), "library-long-list");
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    for (int row : {0, 39}) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_LE(rect.right(), list->viewport()->width()) << row;
        EXPECT_GE(rect.width(), list->viewport()->width() - 2) << row;
    }
}

TEST_F(LibraryViewTest, ARightClickInTheListLeavesTheSelection) {
    seed({{1, ClipKind::text, "one", false, {}, 2}, {2, ClipKind::text, "two", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    QWidget* area = view.clipList()->viewport();
    QTest::mouseClick(area, Qt::LeftButton, {}, centreOf(view.clipList(), 0));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2}));
    QTest::mousePress(area, Qt::RightButton, {}, centreOf(view.clipList(), 1));
    QTest::mouseRelease(area, Qt::RightButton, {}, centreOf(view.clipList(), 1));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2}));
}

TEST_F(LibraryViewTest, ReturnFocusesTheListAndSelectsTheFirstClipWhenNoneIs) {
    seed({{1, ClipKind::text, "one", false, {}, 2}, {2, ClipKind::text, "two", false, {}, 1}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    QApplication::setActiveWindow(controller->window());
    view.searchField()->setFocus();
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{2}));
    EXPECT_TRUE(view.clipList()->hasFocus());

    view.setSelection({1});
    view.searchField()->setFocus();
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1}));
    EXPECT_TRUE(view.clipList()->hasFocus());
}

// With nothing found, the empty list still takes the focus: the message lies
// over it, and Return moves on from the field as it does with results.
TEST_F(LibraryViewTest, ReturnWithNoResultsFocusesTheEmptyListUnderItsMessage) {
    seed({{1, ClipKind::text, "one"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 1));
    QApplication::setActiveWindow(controller->window());
    view.searchField()->setFocus();
    QTest::keyClicks(view.searchField(), "nothing like it");
    ASSERT_TRUE(listed(view, 0));
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->title(), "No Matches");
    EXPECT_TRUE(view.clipList()->isVisible());
    grabForReview(*controller->window(), "library-no-matches");

    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_TRUE(view.clipList()->hasFocus());
    EXPECT_TRUE(view.selection().empty());
    EXPECT_TRUE(view.emptyState()->isVisible());

    // Found again: the message goes, and Return selects the first clip.
    view.searchField()->setFocus();
    view.setQuery("one");
    ASSERT_TRUE(listed(view, 1));
    EXPECT_FALSE(view.emptyState()->isVisible());
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1}));
    EXPECT_TRUE(view.clipList()->hasFocus());

    // The grid has no part in it: the field keeps the focus.
    view.setSelection({});
    view.setShowsGrid(true);
    view.searchField()->setFocus();
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_TRUE(view.searchField()->hasFocus());
    EXPECT_TRUE(view.selection().empty());
}

TEST_F(LibraryViewTest, SpaceTogglesThePreviewOfOneFileOrImageClip) {
    const std::string file = (data.path() / "note.txt").string();
    std::ofstream(file) << "hello";
    // An image is stored under a random name: the window is named by the clip.
    std::filesystem::create_directories(data.path() / "Images");
    std::ofstream(data.path() / "Images/36D2E49B-5C1A.png", std::ios::binary)
        << test::encodeImage(40, 30);
    seed({{1, ClipKind::file, file, false, {}, 2},
          {2, ClipKind::text, "two", false, {}, 1},
          {3, ClipKind::image, "", false, {}, 3, "Images/36D2E49B-5C1A.png"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 3));
    view.setSelection({3});
    ASSERT_TRUE(view.toggleQuickLook());
    EXPECT_EQ(view.quickLook()->windowTitle(), "Image");
    ASSERT_TRUE(view.toggleQuickLook());

    view.setSelection({2});
    EXPECT_FALSE(view.toggleQuickLook());
    view.setSelection({1, 2});
    EXPECT_FALSE(view.toggleQuickLook());
    view.setSelection({1});
    QTest::keyClick(view.clipList(), Qt::Key_Space);
    ASSERT_TRUE(view.quickLookURL().has_value());
    ASSERT_TRUE(waitQt([&] { return view.quickLook()->mode() != "loading"; }));
    EXPECT_EQ(view.quickLook()->mode(), "text");
    EXPECT_EQ(view.quickLook()->windowTitle(), "note.txt");
    view.setSelection({1, 2});
    QTest::keyClick(view.clipList(), Qt::Key_Space);
    EXPECT_FALSE(view.quickLookURL().has_value());
    EXPECT_FALSE(view.quickLook()->isVisible());

    // The preview leaves the keyboard with the list or grid: Escape there
    // closes it too, and does nothing else.
    for (QWidget* content :
         {static_cast<QWidget*>(view.clipList()), static_cast<QWidget*>(view.clipGrid())}) {
        view.setShowsGrid(content == view.clipGrid());
        view.setSelection({1});
        QTest::keyClick(content, Qt::Key_Space);
        ASSERT_TRUE(view.quickLook()->isVisible());
        QTest::keyClick(content, Qt::Key_Escape);
        EXPECT_FALSE(view.quickLookURL().has_value());
        EXPECT_FALSE(view.quickLook()->isVisible());
        EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1}));
    }
}

// The toolbar at the window's first size: the Pin button has room for
// "Unpin" as soon as its label turns, so it is never shown cut, and the
// buttons after it do not move when the selection's pinned state changes.
TEST_F(LibraryViewTest, TheToolbarShowsUnpinWholeWithoutMovingTheOtherButtons) {
    seed({{1, ClipKind::text, "pinned", true}, {2, ClipKind::text, "loose"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    ASSERT_EQ(controller->window()->width(), 1000);
    view.setSelection({2});
    QApplication::processEvents();
    ASSERT_EQ(view.pinButton()->text(), "Pin");
    const int copyLeft = view.copyButton()->x();

    view.setSelection({1});
    QToolButton* pin = view.pinButton();
    ASSERT_EQ(pin->text(), "Unpin");
    EXPECT_GE(pin->width(), pin->sizeHint().width()) << "before the toolbar is laid out again";
    QApplication::processEvents();
    EXPECT_GE(pin->width(), pin->sizeHint().width());
    EXPECT_EQ(view.copyButton()->x(), copyLeft);
    EXPECT_GE(view.copyButton()->width(), view.copyButton()->sizeHint().width());
    EXPECT_GE(view.deleteButton()->width(), view.deleteButton()->sizeHint().width());
}

// Every control the keyboard reaches tells assistive technology what it is,
// in the list and in the grid, with a clip shown in the detail.
TEST_F(LibraryViewTest, EveryControlTheKeyboardReachesHasAName) {
    seed({{1, ClipKind::text, "shown in the detail"}, {2, ClipKind::url, "https://example.com"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    view.setSelection({1});
    for (const bool grid : {false, true}) {
        view.setShowsGrid(grid);
        QApplication::processEvents();
        SCOPED_TRACE(grid ? "grid" : "list");
        EXPECT_GE(test::tabChain(controller->window()).size(), 6u);
        EXPECT_EQ(test::unnamedControls(controller->window()), std::vector<std::string>{});
        EXPECT_EQ(test::tabOrderAgainstLayout(controller->window()), "");
    }
    EXPECT_EQ(view.clipList()->accessibleName(), "Clips");
    EXPECT_EQ(view.clipGrid()->accessibleName(), "Clips");
}

TEST_F(LibraryViewTest, TheDetailCountsListedClipsForOneAndAllIdsForMany) {
    seed({{1, ClipKind::text, "one"}, {2, ClipKind::text, "two"}});
    ui::LibraryView& view = open();
    ASSERT_TRUE(listed(view, 2));
    const auto emptyTitle = [&] {
        return view.detail()->currentWidget() == view.detailEmpty() ? view.detailEmpty()->title()
                                                                    : QString("preview");
    };
    struct Case {
        std::set<std::int64_t> selection;
        QString shown;
    };
    for (const Case& c : std::vector<Case>{{{}, "No Selection"},
                                           {{1}, "preview"},
                                           {{99}, "No Selection"},
                                           {{1, 98, 99}, "preview"},
                                           {{1, 2, 99}, "3 Clips Selected"}}) {
        view.setSelection(c.selection);
        EXPECT_EQ(emptyTitle(), c.shown);
    }
    view.setSelection({1});
    grabForReview(*controller->window(), "library-detail");
    view.setQuery("nothing like it");
    ASSERT_TRUE(listed(view, 0));
    EXPECT_EQ(view.selection(), (std::set<std::int64_t>{1}));
    EXPECT_EQ(emptyTitle(), "No Selection");
    EXPECT_EQ(view.emptyState()->title(), "No Matches");
}

// Without its database the history can't list or keep anything: the library
// says so, with the reason whole, as the panel does, rather than "No Clips".
TEST_F(LibraryViewTest, AStartupErrorIsShownWholeInPlaceOfAnEmptyHistory) {
    startedWithoutDatabase();
    ASSERT_TRUE(model->startupError());
    ui::LibraryView& view = open();
    QApplication::processEvents();
    ui::EmptyStateView* empty = view.emptyState();
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "Database error");
    EXPECT_EQ(empty->symbolName(), "exclamationmark.triangle.fill");
    QString description = empty->description();
    EXPECT_EQ(description.remove(QChar(0x200B)).toStdString(), *model->startupError());
    const auto* text = empty->findChild<QLabel*>("emptyStateDescription");
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->minimumSizeHint().width(), empty->width());
    grabForReview(*controller->window(), "library-startup-error");
    // A search still says that nothing matched.
    view.setQuery("x");
    QApplication::processEvents();
    EXPECT_EQ(empty->title(), "No Matches");
    view.setQuery("");
    EXPECT_EQ(empty->title(), "Database error");
}

}  // namespace
}  // namespace quillark::test
