/*
 * Builds the library's three columns and keeps them in step with its state. Each setter of
 * section, kind or sort, the sidebar's handler and the search field store their value and then
 * call restartSearchIfNeeded. That method compares the key of query, section, kind and sort with
 * the running one, and only when they differ does it drop the old stream and start another. The
 * stream's batches flow into setClips. refresh redraws the content column, the detail column and
 * the toolbar from the stored state. Quick Look opens through toggleQuickLook and closes through
 * closeQuickLook, hideEvent or its own window's callback.
 */
#include "ui/library/LibraryView.h"

#include <QButtonGroup>
#include <QHideEvent>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "model/AppModel.h"
#include "model/SearchStream.h"
#include "platform/Log.h"
#include "ui/common/ClipConversions.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/KindPicker.h"
#include "ui/common/SymbolIcons.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark::ui {

LibraryView::LibraryView(AppModel& model, LibraryServices services, QUndoStack& undoStack,
                         QWidget* parent)
    : QWidget(parent),
      model_(model),
      services_(services),
      undoStack_(undoStack),
      images_(new ClipImageLoader(this)),
      clipModel_(new ClipListModel([&model] { return model.platform().clock.now(); }, this)),
      sidebar_(new LibrarySidebar(services.catalog, this)) {
    // Read before the columns are built, so the first refresh already shows the saved page.
    showsGrid_ = model_.platform().defaults.boolForKey(kShowsGridKey);
    clipModel_->setImageLoader(images_);
    clipModel_->setImageStore(imageStore());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(sidebar_);
    split->addWidget(buildContent());
    split->addWidget(buildDetail());
    // Index 2 is the detail column, so extra width goes to it.
    split->setStretchFactor(2, 1);
    split->setSizes({190, 360, 450});
    layout->addWidget(split);
    // The toolbar must exist before refresh: refreshContent and refreshToolbar use viewButtons_,
    // searchField_ and the sort and pin buttons.
    buildToolbar();

    // A deselected sidebar row arrives as nullopt. Unlike setScope, this handler does not write
    // the scope back to the sidebar.
    sidebar_->setScopeHandler([this](std::optional<LibraryScope> scope) {
        scope_ = std::move(scope);
        restartSearchIfNeeded();
    });
    sidebar_->setSourceApps(model_.sourceApps());
    connectModel();
    refresh();
    // runningKey_ is still empty here, so any key differs from it and the first search starts.
    restartSearchIfNeeded();
}

LibraryView::~LibraryView() = default;

// Hands out its own copy of the model's store, or nullopt when the model has none.
std::optional<ImageStore> LibraryView::imageStore() const {
    if (const ImageStore* store = model_.imageStore()) {
        return *store;
    }
    return std::nullopt;
}

// --- State ---

void LibraryView::setScope(std::optional<LibraryScope> scope) {
    scope_ = std::move(scope);
    // setScope on the sidebar tells no one, so the handler above does not run again.
    sidebar_->setScope(scope_);
    restartSearchIfNeeded();
}

std::string LibraryView::query() const {
    return searchField_->text().toStdString();
}

void LibraryView::setQuery(const std::string& query) {
    searchField_->setText(QString::fromStdString(query));
}

void LibraryView::setKind(const LibraryScope& kind) {
    kind_ = kind;
    kindPicker_->setKind(kind);
    // A call with an unchanged kind starts no search, because restartSearchIfNeeded compares keys.
    restartSearchIfNeeded();
}

void LibraryView::setSort(ClipSort sort) {
    sort_ = sort;
    refreshToolbar();
    restartSearchIfNeeded();
}

void LibraryView::setShowsGrid(bool grid) {
    // The default is written only on a real change, but the page is redrawn on every call.
    if (showsGrid_ != grid) {
        showsGrid_ = grid;
        model_.platform().defaults.set(kShowsGridKey, grid);
    }
    refresh();
}

const std::vector<Clip>& LibraryView::clips() const {
    return clipModel_->clips();
}

LibraryQueryKey LibraryView::queryKey() const {
    // No section is keyed as a default LibraryScope. So deselecting the sidebar row and choosing
    // the default section give equal keys, and the second change starts no search.
    return {query(), scope_.value_or(LibraryScope()), kind_, sort_};
}

bool LibraryView::isSearching() const {
    return LibraryQueryKey::isSearching(query());
}

// --- The search ---

void LibraryView::restartSearchIfNeeded() {
    const LibraryQueryKey key = queryKey();
    if (runningKey_ == key) {
        return;
    }
    // The key is recorded before the database check. With no database the old stream is still
    // dropped, and no search runs for this key.
    runningKey_ = key;
    // Destroying the old stream also removes its connections, so none of its late batches reach
    // setClips.
    stream_.reset();
    batchArrived_ = false;
    if (model_.database() == nullptr) {
        return;
    }
    // Counted once a database exists, even if no stream is returned.
    ++searchesStarted_;
    // Date sections are resolved against the current time and the system time zone when the search
    // starts.
    const ClipFilter filter =
        key.filter(model_.platform().clock.now(), QTimeZone::systemTimeZone());
    stream_ = model_.searchStream(key.query, filter, key.sort, AppModel::librarySearchLimit);
    if (!stream_) {
        return;
    }
    connect(stream_.get(), &SearchStream::batch, this, [this](const std::vector<Clip>& clips) {
        // std::exchange returns the old flag and sets it. The first batch passes false and each
        // later one passes true.
        setClips(clips, std::exchange(batchArrived_, true));
    });
    // Failures are only logged; the clips already shown stay.
    connect(stream_.get(), &SearchStream::failed, this, [this](const QString& message) {
        Logger(model_.platform().log, LogCategory::app)
            .error("Library search failed: %s", {message.toStdString()});
    });
}

bool LibraryView::toggleQuickLook() {
    // When Quick Look is open, Space closes it and counts as handled.
    if (quickLookURL_) {
        closeQuickLook();
        return true;
    }
    const std::vector<Clip> selected = selectedClips();
    // Space returns false unless exactly one listed clip is selected and that clip has a Quick
    // Look URL.
    if (selected.size() != 1) {
        return false;
    }
    const std::optional<QUrl> url = ClipConversions::quickLookURL(selected.front(), imageStore());
    if (!url) {
        return false;
    }
    quickLookURL_ = url;
    if (quickLook_ == nullptr) {
        // The window is created once and reused. Its callback clears quickLookURL_ when the window
        // closes itself, so the next Space opens it again.
        quickLook_ = new QuickLookWindow([this] { quickLookURL_.reset(); }, this);
    }
    const Clip& clip = selected.front();
    quickLook_->showFile(
        *url, ClipKindText::displayTitle(clip.kind, QString::fromStdString(clip.title())));
    return true;
}

// Quick Look is this window's: it goes when the window is closed or hidden,
// and stays closed when the window comes back. The desktop unmapping the
// window (another workspace, minimised) leaves it be.
void LibraryView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Spontaneous hide events come from the window system; the others come from the application
    // hiding or closing the view.
    if (!event->spontaneous()) {
        closeQuickLook();
    }
}

void LibraryView::closeQuickLook() {
    quickLookURL_.reset();
    if (quickLook_ != nullptr) {
        quickLook_->close();
    }
}

// --- Drawing the state ---

void LibraryView::refresh() {
    refreshContent();
    refreshDetail();
    refreshToolbar();
}

void LibraryView::refreshContent() {
    // Id 1 is the grid button and id 0 the list button. setChecked emits no idClicked, so this
    // starts no loop.
    viewButtons_->button(showsGrid_ ? 1 : 0)->setChecked(true);
    if (clips().empty()) {
        // A startup error is shown only while the query is empty; with a query the text is "No
        // Matches".
        if (const auto& error = model_.startupError(); error && query().empty()) {
            // Nothing is or will be listed: say why rather than wait for copies.
            emptyState_->setDatabaseError(*error);
        } else if (query().empty()) {
            emptyState_->setContent("doc.on.clipboard", tr("No Clips"),
                                    tr("Copy something, then press Ctrl+Alt+V."));
        } else {
            emptyState_->setContent("doc.on.clipboard", tr("No Matches"),
                                    tr("Try different words."));
        }
    }
    // The overlay shows only when nothing is listed.
    emptyState_->setVisible(clips().empty());
    content_->setCurrentIndex(showsGrid_ ? kGridPage : kListPage);
}

void LibraryView::refreshDetail() {
    const std::vector<Clip> selected = selectedClips();
    // The preview is shown only for exactly one listed selected clip.
    if (selected.size() == 1) {
        preview_->setClip(selected.front(), imageStore());
        detail_->setCurrentIndex(kPreviewPage);
        return;
    }
    // selection_ can hold identifiers that are not listed. For example, two selected ids with none
    // listed show "2 Clips Selected", while one unlisted id shows "No Selection".
    if (selection_.size() < 2) {
        detailEmpty_->setContent("doc.on.clipboard", tr("No Selection"), QString());
    } else {
        detailEmpty_->setContent(
            "square.stack", QString::number(selection_.size()) + tr(" Clips Selected"), QString());
    }
    detail_->setCurrentIndex(kNoPreviewPage);
}

void LibraryView::refreshToolbar() {
    const bool searching = isSearching();
    // While searching, the button is disabled, but its checked action still follows sort_.
    sortButton_->setEnabled(!searching);
    sortButton_->setToolTip(searching ? tr("Search results are sorted by relevance")
                                      : tr("Sort clips"));
    for (int i = 0; i < sortActions_.size(); ++i) {
        // Relies on each action's index matching the ClipSort value: the actions are added as
        // lastUsed, created, timesCopied.
        sortActions_[i]->setChecked(static_cast<int>(sort_) == i);
    }
    const std::vector<Clip> selected = selectedClips();
    // allPinned is true for no clips, so the emptiness check keeps an empty selection labelled
    // "Pin".
    const bool pinned = !selected.empty() && allPinned(selected);
    pinButton_->setText(pinned ? tr("Unpin") : tr("Pin"));
    pinButton_->setAccessibleName(pinButton_->text());
    SymbolIcons::apply(pinButton_, pinned ? "pin.slash" : "pin");
    for (QToolButton* button : {pinButton_, copyButton_, deleteButton_}) {
        button->setEnabled(!selected.empty());
    }
}

bool LibraryView::allPinnedSelection() const {
    const std::vector<Clip> selected = selectedClips();
    // The same rule as the label. The pin button passes this to setSelectionPinned, which sets the
    // opposite state.
    return !selected.empty() && allPinned(selected);
}

}  // namespace quillark::ui
