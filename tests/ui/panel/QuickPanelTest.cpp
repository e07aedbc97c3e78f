// The quick panel over the real application model: a real database in a
// temporary folder, the platform faked.
#include <QAction>
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <fstream>

#include "model/ModelFixture.h"
#include "support/Grab.h"
#include "support/Images.h"
#include "support/KeyboardReach.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/ClipboardAccessBanner.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/KindPicker.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark::ui {
namespace {

using namespace std::chrono_literals;

class QuickPanelTest : public test::ModelFixture {
  protected:
    void SetUp() override {
        started();
        controller = std::make_unique<QuickPanelController>(*model);
    }
    void TearDown() override {
        controller.reset();
        settle();
    }

    // Runs the model's GUI-thread jobs and Qt's events until `done` holds.
    bool pump(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            platform.main.runUntilIdle(10ms);
            QApplication::processEvents();
        }
        return true;
    }

    Clip clip(std::int64_t id, const std::string& text, int minutesAgo) {
        Clip c;
        c.id = id;
        c.kind = ClipKind::text;
        c.text = text;
        c.contentHash = "hash-" + std::to_string(id);
        c.createdAt = platform.clock.now() - std::chrono::minutes(minutesAgo);
        c.lastUsedAt = c.createdAt;
        c.byteSize = static_cast<std::int64_t>(text.size());
        return c;
    }
    void store(std::vector<Clip> clips) {
        bool done = false;
        model->restoreClips(std::move(clips), [&] { done = true; });
        ASSERT_TRUE(pump([&] { return done; }));
    }
    // Three clips, newest first: alpha report, beta notes, gamma alpha.
    void storeThree() {
        store({clip(1, "alpha report", 1), clip(2, "beta notes", 2), clip(3, "gamma alpha", 3)});
    }

    void copyImage(const std::string& png) {
        platform.pasteboard.copyFromOutside(
            {PasteboardEntry{std::string(PasteboardType::png), png}});
        poll();
    }
    std::size_t storedImages() {
        std::size_t count = 0;
        for (const Clip& stored : rows()) {
            count += stored.kind == ClipKind::image && stored.imagePath ? 1 : 0;
        }
        return count;
    }
    QuickSearchView& showPanel() {
        controller->show();
        QuickSearchView* view = controller->view();
        EXPECT_NE(view, nullptr);
        return *view;
    }
    std::vector<std::int64_t> ids(const QuickSearchView& view) const {
        std::vector<std::int64_t> out;
        for (const Clip& c : view.results()) {
            out.push_back(*c.id);
        }
        return out;
    }
    bool shows(const QuickSearchView& view, std::vector<std::int64_t> expected) {
        return pump([&] { return ids(view) == expected; });
    }

    std::unique_ptr<QuickPanelController> controller;
};

TEST_F(QuickPanelTest, EachShowStartsFreshAndTypingFiltersLive) {
    storeThree();
    QuickSearchView* view = &showPanel();
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(controller->panel().accessibleName(), "Quillark Smart Search");
    ASSERT_TRUE(shows(*view, {1, 2, 3}));
    EXPECT_EQ(view->selection(), 1);
    EXPECT_EQ(view->searchField()->accessibleName(), "Smart search clipboard history");
    EXPECT_EQ(view->resultsList()->accessibleName(), "Results");
    EXPECT_EQ(test::unnamedControls(&controller->panel()), std::vector<std::string>{});
    EXPECT_EQ(test::tabOrderAgainstLayout(&controller->panel()), "");

    QTest::keyClicks(view->searchField(), "alpha");
    ASSERT_TRUE(shows(*view, {1, 3}));
    view->kindPicker()->menuActions()[1]->trigger();  // Pinned: nothing is pinned
    ASSERT_TRUE(shows(*view, {}));
    EXPECT_EQ(view->selection(), std::nullopt);
    EXPECT_EQ(view->emptyState()->title(), "No matches");
    EXPECT_FALSE(view->footer()->isEnabled());
    test::grabForReview(controller->panel(), "panel-no-matches");

    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(controller->panel().isVisible());

    view = &showPanel();
    EXPECT_TRUE(view->query().isEmpty());
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(view->kind(), LibraryScope());
    EXPECT_EQ(view->kindPicker()->text(), "All");
    ASSERT_TRUE(shows(*view, {1, 2, 3}));
    test::grabForReview(controller->panel(), "panel-results");

    // A clip captured while the panel is open shows up; the highlight stays.
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->selection(), 2);
    store({clip(4, "delta", 0)});
    ASSERT_TRUE(shows(*view, {4, 1, 2, 3}));
    EXPECT_EQ(view->selection(), 2);
}

TEST_F(QuickPanelTest, TheListNeverScrollsSidewaysAndLongRowsElide) {
    // More rows than fit (a vertical scroll bar takes its width from the
    // rows), one with a title far wider than the panel.
    std::vector<Clip> clips;
    clips.push_back(clip(1, std::string(400, 'w'), 0));
    for (int i = 2; i <= 30; ++i) {
        clips.push_back(clip(i, "clip number " + std::to_string(i), i));
    }
    store(std::move(clips));
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(pump([&] { return view.results().size() == 30; }));
    QListView* list = view.resultsList();
    QTest::qWait(20);
    test::grabForReview(controller->panel(), "panel-long-list");
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    // Every row spans the list's visible width, no more.
    for (int row : {0, 29}) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_LE(rect.right(), list->viewport()->width()) << row;
        EXPECT_GE(rect.width(), list->viewport()->width() - 2) << row;
    }
}

// The highlight is kept while the list changes under it (here, copies made
// while the panel is open land above it): Return pastes it, so it is
// scrolled back into sight rather than left below the visible rows.
TEST_F(QuickPanelTest, AKeptHighlightThatMovesDownTheListIsScrolledIntoView) {
    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    ASSERT_EQ(view.selection(), 2);
    std::vector<Clip> newer;
    for (int id = 10; id < 30; ++id) {
        newer.push_back(clip(id, "newer copy " + std::to_string(id), 0));
    }
    store(std::move(newer));
    ASSERT_TRUE(pump([&] { return view.results().size() == 23; }));
    ASSERT_EQ(view.selection(), 2);
    QListView* list = view.resultsList();
    const int row = static_cast<int>(view.results().size()) - 2;
    ASSERT_EQ(view.results()[static_cast<std::size_t>(row)].id, 2);
    const QRect shown = list->visualRect(list->model()->index(row, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(shown))
        << "row " << row << " at y " << shown.y() << " in " << list->viewport()->height();
    test::grabForReview(controller->panel(), "panel-kept-highlight");
}

TEST_F(QuickPanelTest, UpAndDownClampAndReturnWithoutAHighlightDoesNothing) {
    // Shown before the view made ahead was ready: the shown one stays.
    QuickSearchView& empty = showPanel();
    settle();
    ASSERT_EQ(controller->view(), &empty);
    EXPECT_EQ(empty.emptyState()->title(), "No clips yet");
    EXPECT_EQ(empty.emptyState()->description(), "Copy something and it shows up here.");
    EXPECT_FALSE(empty.footer()->isEnabled());
    QTest::keyClick(empty.searchField(), Qt::Key_Down);
    QTest::keyClick(empty.searchField(), Qt::Key_Return);
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_EQ(platform.pasteboard.writes(), 0);
    QTest::keyClicks(empty.searchField(), "   ");
    EXPECT_EQ(empty.emptyState()->title(), "No matches");

    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(view.selection(), 1);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selection(), 3);
    // A highlight that is not listed: both keys take the first result.
    view.setSelection(99);
    QTest::keyClick(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(view.selection(), 1);
    view.setSelection(99);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(view.selection(), 1);
    EXPECT_EQ(view.preview()->detailRows().front().second, "Text");
}

TEST_F(QuickPanelTest, ShortcutsPinAndDeleteTheHighlightWhileTyping) {
    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->panel()));
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    ASSERT_EQ(view.selection(), 3);

    // Pinning moves the clip to the top; it stays highlighted.
    QTest::keyClick(view.searchField(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(shows(view, {3, 1, 2}));
    EXPECT_EQ(view.selection(), 3);
    EXPECT_EQ(view.pinButton()->text(), "Unpin");
    EXPECT_TRUE(view.searchField()->text().isEmpty());
    QTest::keyClick(view.searchField(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(pump([&] { return view.selectedClip() && !view.selectedClip()->pinned; }));
    EXPECT_EQ(view.pinButton()->text(), "Pin");

    // Deleting while typing leaves the typed text; the first result takes
    // the highlight.
    QTest::keyClicks(view.searchField(), "a");
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    view.setSelection(2);
    QTest::keyClick(view.searchField(), Qt::Key_Backspace, Qt::ControlModifier);
    ASSERT_TRUE(shows(view, {1, 3}));
    EXPECT_EQ(view.searchField()->text(), "a");
    EXPECT_EQ(view.selection(), 1);
    EXPECT_TRUE(controller->panel().isVisible());
}

TEST_F(QuickPanelTest, TheContextMenuActsOnTheClickedRowAndAPopupKeepsThePanelOpen) {
    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->panel()));
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    ASSERT_EQ(view.selection(), 1);

    QMenu* menu = view.contextMenu(3);
    QStringList items;
    for (QAction* action : menu->actions()) {
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(items, QStringList({"Paste", "Pin", "-", "Delete"}));
    menu->popup(view.mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    EXPECT_TRUE(controller->panel().isVisible());
    menu->actions().last()->trigger();
    menu->close();
    ASSERT_TRUE(shows(view, {1, 2}));
    EXPECT_EQ(view.selection(), 1);
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_TRUE(view.contextMenu(99)->actions().isEmpty());
}

TEST_F(QuickPanelTest, FocusLossClosesThePanel) {
    storeThree();
    showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->panel()));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(pump([&] { return !controller->panel().isVisible(); }));
}

TEST_F(QuickPanelTest, OpensOnAListFetchedAheadOrTheRecentClipsAndAClosedPanelTakesNoBatches) {
    std::vector<Clip> clips;
    std::vector<std::int64_t> all;
    for (int i = 1; i <= 20; ++i) {
        clips.push_back(clip(i, "note " + std::to_string(i), i));
        all.push_back(i);
    }
    store(clips);
    ASSERT_TRUE(pump([&] { return model->recentClips().size() == AppModel::recentClipsLimit; }));

    // The view is made, and its first list fetched, before the first show:
    // the show lists it whole at once, highlighted.
    ASSERT_TRUE(pump([&] {
        const QuickSearchView* ahead = controller->view();
        return ahead != nullptr && ahead->results().size() == all.size();
    }));
    QuickSearchView* view = controller->view();
    EXPECT_FALSE(view->wasShown());
    EXPECT_EQ(&showPanel(), view);
    EXPECT_EQ(ids(*view), all);
    EXPECT_EQ(view->selection(), 1);

    // Opened again before the next view is made: before any search has
    // answered, the recent clips and their highlight are there.
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    view = &showPanel();
    const std::vector<std::int64_t> recent(all.begin(), all.begin() + AppModel::recentClipsLimit);
    EXPECT_EQ(ids(*view), recent);
    EXPECT_EQ(view->selection(), 1);
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    ASSERT_TRUE(shows(*view, all));
    EXPECT_EQ(view->selection(), 2);

    // A copy made while the panel is closed reaches the next opening only.
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    store({clip(21, "newest", 0)});
    platform.main.runUntilIdle(200ms);
    QApplication::processEvents();
    EXPECT_EQ(ids(*view), all);
    // The model's recent clips may not have the new copy yet; the highlight
    // still lands on it once the search answers.
    view = &showPanel();
    all.insert(all.begin(), 21);
    ASSERT_TRUE(shows(*view, all));
    EXPECT_EQ(view->selection(), 21);

    // A while after a close the next view is made ahead, and its list is
    // kept current while it waits: a copy made meanwhile is listed, and
    // highlighted, as the panel shows.
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    const QPointer<QuickSearchView> closed(view);
    platform.main.advance(QuickPanelController::kNextViewDelay);
    EXPECT_TRUE(closed.isNull());
    ASSERT_TRUE(pump([&] { return controller->view()->results().size() == all.size(); }));
    store({clip(22, "newer still", 0)});
    all.insert(all.begin(), 22);
    ASSERT_TRUE(shows(*controller->view(), all));
    view = &showPanel();
    EXPECT_EQ(ids(*view), all);
    EXPECT_EQ(view->selection(), 22);
}

// A copy made just before the panel opens can reach its list, made ahead,
// only after the show: Return pastes that copy, not the clip it pushed down.
// A copy made while the panel is open, or once the user has moved the
// highlight, leaves it where it is.
TEST_F(QuickPanelTest, UntilTheUserMovesItTheHighlightFollowsANewerCopyToTheTop) {
    storeThree();
    ASSERT_TRUE(pump([&] {
        const QuickSearchView* ahead = controller->view();
        return ahead != nullptr && ahead->results().size() == 3;
    }));
    QuickSearchView& view = showPanel();
    ASSERT_EQ(ids(view), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(view.selection(), 1);
    store({clip(4, "copied just before", 0)});
    ASSERT_TRUE(shows(view, {4, 1, 2, 3}));
    EXPECT_EQ(view.selection(), 4);
    test::grabForReview(controller->panel(), "panel-newer-copy-highlighted");
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "copied just before");
    platform.main.advance(1000ms);
    settle();

    // A copy made while the panel is open leaves the highlight alone.
    {
        QuickSearchView& open = showPanel();
        ASSERT_TRUE(pump([&] { return !open.results().empty(); }));
        const std::optional<std::int64_t> shown = open.selection();
        platform.clock.advance(1min);
        store({clip(5, "copied while open", 0)});
        ASSERT_TRUE(pump([&] { return ids(open).front() == 5; }));
        EXPECT_EQ(open.selection(), shown);
        QTest::keyClick(open.searchField(), Qt::Key_Escape);
    }

    // Up on the top row is a choice too.
    for (const auto key : {Qt::Key_Down, Qt::Key_Up}) {
        QuickSearchView& moved = showPanel();
        ASSERT_TRUE(pump([&] { return !moved.results().empty(); }));
        QTest::keyClick(moved.searchField(), key);
        const std::optional<std::int64_t> chosen = moved.selection();
        const std::int64_t newer = ids(moved).front() + 10;
        platform.clock.advance(1min);
        store({clip(newer, "copied while open " + std::to_string(newer), 0)});
        ASSERT_TRUE(pump([&] { return ids(moved).front() == newer; }));
        EXPECT_EQ(moved.selection(), chosen) << "after key " << key;
        QTest::keyClick(moved.searchField(), Qt::Key_Escape);
    }
}

// A list ranked anew while the panel is open puts a clip it listed already
// on top (here a clip pinned; text recognised in a picture or Smart search
// ranks the same way): no copy was made, so the untouched highlight stays.
TEST_F(QuickPanelTest, AListRankedAnewLeavesTheUntouchedHighlightWhereItIs) {
    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    QTest::keyClicks(view.searchField(), "alpha");
    ASSERT_TRUE(shows(view, {1, 3}));
    ASSERT_EQ(view.selection(), 1);
    model->setPinned(*model->database(), true, {3});
    ASSERT_TRUE(shows(view, {3, 1}));
    EXPECT_EQ(view.selection(), 1);
}

// Copies the capture holds until the test lets it, and a pasteboard that
// tells of each change at once.
class QuickPanelHeldCaptureTest : public QuickPanelTest {
  protected:
    void SetUp() override {
        options.extraction = &extraction;
        platform.pasteboard.setTellsChanges(true);
        QuickPanelTest::SetUp();
    }
    void TearDown() override {
        extraction.runAll();
        QuickPanelTest::TearDown();
        model.reset();
    }

    test::ManualExecutor extraction;
};

// A copy noticed before the panel appeared reaches its list only after the
// show, its picture still being extracted or its owner slow to hand it
// over: until the user moves it, the highlight follows that copy to the top,
// so Return pastes it.
TEST_F(QuickPanelHeldCaptureTest, ACopyNoticedBeforeTheShowAndStoredAfterItTakesTheHighlight) {
    struct Case {
        const char* name;
        bool ownerSlow;
    };
    storeThree();
    for (const Case& c : {Case{"extracted after the show", false},
                          Case{"its owner answering after the show", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pump([&] {
            const QuickSearchView* ahead = controller->view();
            return ahead != nullptr && !ahead->wasShown() && !ahead->results().empty();
        }));
        const std::int64_t top = *controller->view()->results().front().id;
        if (c.ownerSlow) {
            platform.pasteboard.beginOutsideCopy();
        } else {
            copyText(c.name);
        }
        platform.clock.advance(2s);
        QuickSearchView& view = showPanel();
        ASSERT_EQ(view.selection(), top);
        platform.clock.advance(2s);
        if (c.ownerSlow) {
            copyText(c.name);
        }
        EXPECT_EQ(extraction.runAll(), 1);
        ASSERT_TRUE(
            pump([&] { return !view.results().empty() && view.results().front().text == c.name; }));
        EXPECT_EQ(view.selection(), view.results().front().id);
        EXPECT_NE(view.selection(), top);
        QTest::keyClick(view.searchField(), Qt::Key_Escape);
        platform.main.advance(QuickPanelController::kNextViewDelay);
    }
}

TEST_F(QuickPanelTest, ABatchOfAReplacedSearchIsNeverShown) {
    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    // The list after every change made to it, also inside a batch.
    std::vector<std::vector<std::int64_t>> shown;
    auto* results = qobject_cast<ClipListModel*>(view.resultsList()->model());
    const auto record = [&] { shown.push_back(ids(view)); };
    QObject::connect(results, &QAbstractItemModel::dataChanged, record);
    QObject::connect(results, &QAbstractItemModel::rowsRemoved, record);
    QObject::connect(results, &QAbstractItemModel::rowsInserted, record);
    QObject::connect(results, &QAbstractItemModel::rowsMoved, record);
    QObject::connect(results, &QAbstractItemModel::modelReset, record);
    // Two searches started before either delivers; "alpha" would list 1 and 3.
    view.searchField()->setText("alpha");
    view.searchField()->setText("beta");
    ASSERT_TRUE(shows(view, {2}));
    platform.main.runUntilIdle(200ms);
    QApplication::processEvents();
    EXPECT_EQ(ids(view), std::vector<std::int64_t>{2});
    ASSERT_FALSE(shown.empty());
    for (const auto& list : shown) {
        EXPECT_NE(list, (std::vector<std::int64_t>{1, 3})) << "the alpha batch was applied";
    }
}

TEST_F(QuickPanelTest, AFailedSearchIsLoggedAndKeepsTheLastList) {
    storeThree();
    QuickSearchView& view = showPanel();
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    model->database()->writer().write(
        [](Connection& db) { db.execute("ALTER TABLE clips_fts RENAME TO clips_fts_gone"); });
    QTest::keyClicks(view.searchField(), "alpha");
    ASSERT_TRUE(pump([&] {
        for (const auto& entry : platform.log.entries()) {
            if (entry.fullMessage.rfind("Search failed: ", 0) == 0 &&
                entry.level == LogLevel::error && entry.category == LogCategory::app) {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(ids(view), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(view.selection(), 1);
}

TEST_F(QuickPanelTest, ReturnPastesIntoThePreviousApplicationAndRestoresTheClipboard) {
    storeThree();
    const RunningApplication editor =
        platform.workspace.application("org.gnome.TextEditor", "Text Editor", 777);
    platform.workspace.activate(editor);
    ASSERT_TRUE(pump([&] { return model->previousApp() == editor; }));
    copyText("what was there before");
    const PasteboardSnapshot before = platform.pasteboard.items();

    QuickSearchView& view = showPanel();
    ASSERT_TRUE(shows(view, {1, 2, 3}));
    QTest::keyClick(view.searchField(), Qt::Key_Down);
    QTest::keyClick(view.searchField(), Qt::Key_Return);
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "beta notes");
    ASSERT_EQ(platform.workspace.activated().size(), 1u);
    EXPECT_EQ(platform.workspace.activated().front(), editor);
    EXPECT_TRUE(platform.keySender.posted().empty());
    platform.main.advance(150ms);
    EXPECT_EQ(platform.keySender.posted().size(), 1u);
    platform.main.advance(350ms);
    settle();
    EXPECT_EQ(platform.pasteboard.items(), before);
    EXPECT_EQ(platform.accessibility.prompts, 0);

    // Without trust: one prompt, and the clip is only copied.
    platform.accessibility.trusted = false;
    QuickSearchView& again = showPanel();
    ASSERT_TRUE(shows(again, {2, 1, 3}));
    QTest::keyClick(again.searchField(), Qt::Key_Return);
    EXPECT_EQ(platform.accessibility.prompts, 1);
    EXPECT_EQ(platform.pasteboard.data(PasteboardType::string), "beta notes");
    platform.main.advance(1000ms);
    EXPECT_EQ(platform.keySender.posted().size(), 1u);
}

TEST_F(QuickPanelTest, StatusLineAndBannerFollowTheModel) {
    QuickSearchView& view = showPanel();
    EXPECT_TRUE(view.statusLine()->isVisible());
    EXPECT_EQ(view.statusLine()->fullText().toStdString(), model->searchStatusText());
    model->setModelState(ModelState::ready());
    model->setUnindexedCount(0);
    EXPECT_FALSE(view.statusLine()->isVisible());
    model->setUnindexedCount(5);
    EXPECT_TRUE(view.statusLine()->isVisible());
    EXPECT_EQ(view.statusLine()->fullText(), QString::fromUtf8("Indexing 5 clips\u2026"));

    model->setAccessBehavior(2);
    EXPECT_FALSE(view.banner()->isVisible());
    model->setAccessBehavior(3);
    EXPECT_TRUE(view.banner()->isVisible());
    test::grabForReview(controller->panel(), "panel-banner");
    view.banner()->button()->click();
    EXPECT_EQ(platform.workspace.openedURLs.size(), 1u);
    model->setAccessBehavior(2);
    EXPECT_FALSE(view.banner()->isVisible());
}

TEST_F(QuickPanelTest, TheStatusSaysFirstWhatCantBeSavedUntilItIsSavedAgain) {
    QuickSearchView& view = showPanel();
    ElidedLabel* problem = view.saveProblemLine();
    ElidedLabel* status = view.statusLine();
    model->setModelState(ModelState::ready());
    model->setUnindexedCount(0);
    ASSERT_FALSE(problem->isVisible());
    ASSERT_FALSE(status->isVisible());
    QApplication::processEvents();
    test::grabForReview(controller->panel(), "panel-status-none");

    model->setStoreProblem(StoreProblem::diskFull);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(problem->fullText(), "Quillark can't save new clips: the disk is full");
    model->setUnindexedCount(3);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->fullText(), QString::fromUtf8("Indexing 3 clips\u2026"));
    QApplication::processEvents();
    EXPECT_LT(problem->geometry().top(), status->geometry().top());
    model->setUnindexedCount(0);
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(problem->fullText(), "Quillark can't save new clips: the disk is full");
    test::grabForReview(controller->panel(), "panel-cant-save");

    model->setStoreProblem(std::nullopt);
    EXPECT_FALSE(problem->isVisible());
}

// At the panel's own width the user reads every message whole, and the
// placeholder, the only hint of what to type, whole beside the kind picker.
TEST_F(QuickPanelTest, TheStatusAndThePlaceholderAreBothShownWhole) {
    QuickSearchView& view = showPanel();
    ASSERT_EQ(controller->panel().width(), QuickSearchView::kWidth);
    QLineEdit* field = view.searchField();
    const struct {
        ModelState state;
        std::int64_t unindexed;
        std::optional<StoreProblem> problem;
        const char* grab;
    } cases[] = {
        {ModelState::failed("no model"), 0, std::nullopt, "panel-status-unavailable"},
        {ModelState::notDownloaded(), 0, std::nullopt, "panel-status-off"},
        {ModelState::downloading(0.42), 0, std::nullopt, nullptr},
        {ModelState::loading(), 0, std::nullopt, nullptr},
        {ModelState::ready(), 12345, std::nullopt, nullptr},
        {ModelState::failed("no model"), 0, StoreProblem::inUse, "panel-status-cant-save"},
        {ModelState::ready(), 0, StoreProblem::readOnly, nullptr},
    };
    for (const auto& c : cases) {
        model->setModelState(c.state);
        model->setUnindexedCount(c.unindexed);
        model->setStoreProblem(c.problem);
        QApplication::processEvents();
        SCOPED_TRACE(view.statusLine()->fullText().toStdString());
        const QRect text = field->rect().marginsRemoved(field->textMargins());
        EXPECT_GE(text.width(),
                  field->fontMetrics().horizontalAdvance(field->placeholderText()) + 4);
        for (ElidedLabel* line : {view.saveProblemLine(), view.statusLine()}) {
            if (!line->isVisible()) {
                continue;
            }
            EXPECT_FALSE(line->fullText().isEmpty());
            EXPECT_EQ(line->text(), line->fullText()) << "cut";
            EXPECT_LE(line->fontMetrics().horizontalAdvance(line->fullText()),
                      line->contentsRect().width());
            EXPECT_LE(line->geometry().right(), line->parentWidget()->rect().right());
            EXPECT_GE(line->geometry().top(), field->geometry().bottom());
            EXPECT_LE(line->geometry().bottom(), line->parentWidget()->rect().bottom());
            EXPECT_GE(line->geometry().left(), field->geometry().left());
        }
        if (c.grab != nullptr) {
            test::grabForReview(controller->panel(), c.grab);
        }
    }
}

TEST_F(QuickPanelTest, AStartupErrorIsShownWholeInPlaceOfAnEmptyHistory) {
    controller.reset();
    startedWithoutDatabase();
    ASSERT_TRUE(model->startupError());
    controller = std::make_unique<QuickPanelController>(*model);
    QuickSearchView& view = showPanel();
    pump([] { return true; });
    EXPECT_EQ(view.emptyState()->title(), "Database error");
    // Whole, though free to break anywhere along its path to fit the pane.
    QString description = view.emptyState()->description();
    EXPECT_EQ(description.remove(QChar(0x200B)).toStdString(), *model->startupError());
    const auto* text = view.emptyState()->findChild<QLabel*>("emptyStateDescription");
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->minimumSizeHint().width(), view.emptyState()->width());
    test::grabForReview(controller->panel(), "panel-startup-error");
    // A search still says that nothing matched.
    QTest::keyClicks(view.searchField(), "x");
    pump([] { return true; });
    EXPECT_EQ(view.emptyState()->title(), "No matches");
}

// The windows decode pictures on threads of their own, while the capture
// decodes what the user copies under a process-wide allocation limit of its
// own choosing: showing a picture in the panel leaves that limit alone.
TEST_F(QuickPanelTest, APictureTheCaptureAcceptsIsStoredAfterThePanelShowedOne) {
    const int limit = QImageReader::allocationLimit();
    copyImage(test::encodeImage(640, 480));
    ASSERT_TRUE(pump([&] { return storedImages() == 1; }));

    controller->show();
    ASSERT_TRUE(pump([&] {
        const QuickSearchView* view = controller->view();
        return view->selectedClip() != nullptr && !view->preview()->isImagePending() &&
               !view->preview()->contentMembers().isEmpty();
    }));
    controller->closePanel();
    EXPECT_EQ(QImageReader::allocationLimit(), limit);

    // 8,200 × 8,200 pixels of 32 bits take 269 MB decoded: more than the
    // 256 MB the windows once set for everyone, within what the capture allows.
    constexpr int kSide = 8200;
    static_assert(std::int64_t{kSide} * kSide <= ImageCodec::maxPixels);
    ASSERT_GT(std::int64_t{kSide} * kSide * 4, std::int64_t{256} * 1024 * 1024);
    ASSERT_GE(std::int64_t{limit} * 1024 * 1024, std::int64_t{kSide} * kSide * 4);
    copyImage(test::encodeImage(kSide, kSide));
    EXPECT_TRUE(pump([&] { return storedImages() == 2; }));
}

}  // namespace
}  // namespace quillark::ui
