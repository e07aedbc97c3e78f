#include "ui/library/LibraryView.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "model/AppModel.h"
#include "model/SearchStream.h"
#include "platform/Log.h"
#include "ui/common/ClipConversions.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/ClipboardAccessBanner.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/KindPicker.h"
#include "ui/common/SymbolIcons.h"
#include "ui/library/LibraryClipGrid.h"
#include "ui/library/LibraryClipList.h"
#include "ui/library/LibrarySidebar.h"
#include "ui/library/QuickLookWindow.h"

namespace quillark::ui {

namespace {

constexpr int kListPage = 0;
constexpr int kGridPage = 1;
constexpr int kPreviewPage = 0;
constexpr int kNoPreviewPage = 1;

std::optional<ImageStore> storeOf(const AppModel& model) {
    if (const ImageStore* store = model.imageStore()) {
        return *store;
    }
    return std::nullopt;
}

}  // namespace

LibraryView::LibraryView(AppModel& model, LibraryServices services, QUndoStack& undoStack,
                         QWidget* parent)
    : QWidget(parent),
      model_(model),
      services_(services),
      undoStack_(undoStack),
      images_(new ClipImageLoader(this)),
      clipModel_(new ClipListModel([&model] { return model.platform().clock.now(); }, this)),
      sidebar_(new LibrarySidebar(services.catalog, this)) {
    showsGrid_ = model_.platform().defaults.boolForKey(kShowsGridKey);
    clipModel_->setImageLoader(images_);
    clipModel_->setImageStore(storeOf(model_));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(sidebar_);
    split->addWidget(buildContent());
    split->addWidget(buildDetail());
    split->setStretchFactor(2, 1);
    split->setSizes({190, 360, 450});
    layout->addWidget(split);
    buildToolbar();

    sidebar_->setScopeHandler([this](std::optional<LibraryScope> scope) {
        scope_ = std::move(scope);
        restartSearchIfNeeded();
    });
    sidebar_->setSourceApps(model_.sourceApps());
    connectModel();
    refresh();
    restartSearchIfNeeded();
}

LibraryView::~LibraryView() = default;

QWidget* LibraryView::buildContent() {
    auto* column = new QWidget(this);
    column->setAccessibleName(tr("Clips"));
    column->setMinimumWidth(280);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* banner = new ClipboardAccessBanner(
        [this] { model_.platform().workspace.openURL(AppModel::pasteboardPrivacyURL()); }, column);
    banner->setAccessBehavior(model_.accessBehavior());
    connect(&model_, &AppModel::accessBehaviorChanged, banner,
            [this, banner] { banner->setAccessBehavior(model_.accessBehavior()); });
    layout->addWidget(banner);

    LibraryClipViewHandlers handlers;
    handlers.space = [this] { return toggleQuickLook(); };
    handlers.activate = [this](const QModelIndex& index) { activate(index); };
    handlers.tileClicked = [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
        if (const Clip* clip = clipModel_->clipAt(index.row())) {
            selectTile(clip->id.value_or(0), modifiers);
        }
    };
    auto listHandlers = handlers;
    listHandlers.contextMenu = [this](const QModelIndex& index, const QPoint& global) {
        openMenu(index, global, false);
    };
    auto gridHandlers = handlers;
    gridHandlers.contextMenu = [this](const QModelIndex& index, const QPoint& global) {
        openMenu(index, global, true);
    };
    list_ = new LibraryClipList(listHandlers, column);
    list_->setModel(clipModel_);
    grid_ = new LibraryClipGrid(gridHandlers, column);
    grid_->setModel(clipModel_);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryView::readSelectionFromList);
    content_ = new QStackedWidget(column);
    content_->insertWidget(kListPage, list_);
    content_->insertWidget(kGridPage, grid_);
    // Laid over the list rather than in its place: an empty list still takes
    // the focus (Return in the search field) and its context menu.
    emptyState_ = new EmptyStateView(column);
    emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* overlay = new QGridLayout;
    overlay->addWidget(content_, 0, 0);
    overlay->addWidget(emptyState_, 0, 0);
    layout->addLayout(overlay, 1);

    // Only while the column has the focus, so that the search field keeps its keys.
    deleteAction_ = new QAction(tr("Delete"), column);
    deleteAction_->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    deleteAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteAction_, &QAction::triggered, this, [this] { deleteWithUndo(selectedClips()); });
    column->addAction(deleteAction_);
    return column;
}

QWidget* LibraryView::buildDetail() {
    detail_ = new QStackedWidget(this);
    preview_ = new ClipPreview(detail_);
    preview_->setImageLoader(images_);
    detailEmpty_ = new EmptyStateView(detail_);
    detail_->insertWidget(kPreviewPage, preview_);
    detail_->insertWidget(kNoPreviewPage, detailEmpty_);
    return detail_;
}

void LibraryView::buildToolbar() {
    toolbar_ = new QToolBar(tr("Library"), this);
    toolbar_->setMovable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    viewButtons_ = new QButtonGroup(toolbar_);
    viewButtons_->setExclusive(true);
    for (const auto& [text, symbol, grid] : {std::tuple{tr("List"), "list.bullet", false},
                                             std::tuple{tr("Grid"), "square.grid.2x2", true}}) {
        auto* button = new QToolButton(toolbar_);
        button->setText(text);
        button->setAccessibleName(text);
        button->setCheckable(true);
        button->setToolTip(tr("Show clips as a list or a grid"));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        SymbolIcons::apply(button, symbol);
        viewButtons_->addButton(button, grid ? 1 : 0);
        toolbar_->addWidget(button);
    }
    connect(viewButtons_, &QButtonGroup::idClicked, this,
            [this](int id) { setShowsGrid(id == 1); });

    sortButton_ = new QToolButton(toolbar_);
    sortButton_->setText(tr("Sort"));
    sortButton_->setAccessibleName(tr("Sort"));
    sortButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    SymbolIcons::apply(sortButton_, "arrow.up.arrow.down");
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    auto* sortMenu = new QMenu(sortButton_);
    sortMenu->addSection(tr("Sort By"));
    auto* sortGroup = new QActionGroup(sortMenu);
    for (const auto& [text, sort] : {std::pair{tr("Last Used"), ClipSort::lastUsed},
                                     std::pair{tr("Date Captured"), ClipSort::created},
                                     std::pair{tr("Times Copied"), ClipSort::timesCopied}}) {
        QAction* action = sortMenu->addAction(text);
        action->setCheckable(true);
        action->setActionGroup(sortGroup);
        connect(action, &QAction::triggered, this, [this, sort = sort] { setSort(sort); });
        sortActions_.append(action);
    }
    sortButton_->setMenu(sortMenu);
    toolbar_->addWidget(sortButton_);
    toolbar_->addSeparator();

    const auto addButton = [this](const QString& text, std::string_view symbol) {
        auto* button = new QToolButton(toolbar_);
        button->setText(text);
        button->setAccessibleName(text);
        SymbolIcons::apply(button, symbol);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolbar_->addWidget(button);
        return button;
    };
    pinButton_ = addButton(tr("Pin"), "pin");
    copyButton_ = addButton(tr("Copy"), "doc.on.doc");
    deleteButton_ = addButton(tr("Delete"), "trash");
    connect(pinButton_, &QToolButton::clicked, this,
            [this] { setSelectionPinned(allPinnedSelection()); });
    connect(copyButton_, &QToolButton::clicked, this, [this] { copy(selectedClips()); });
    connect(deleteButton_, &QToolButton::clicked, this,
            [this] { deleteWithUndo(selectedClips()); });
    toolbar_->addSeparator();

    kindPicker_ = new KindPicker(toolbar_);
    toolbar_->addWidget(kindPicker_);
    connect(kindPicker_, &KindPicker::kindChanged, this,
            [this](const LibraryScope& kind) { setKind(kind); });

    searchField_ = new QLineEdit(toolbar_);
    searchField_->setPlaceholderText(tr("Smart search: describe a clip"));
    searchField_->setAccessibleName(tr("Search"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setMinimumWidth(220);
    toolbar_->addWidget(searchField_);
    connect(searchField_, &QLineEdit::textChanged, this, [this] {
        refreshToolbar();
        refreshContent();
        restartSearchIfNeeded();
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        if (!showsGrid_) {
            focusResults();
        }
    });
}

void LibraryView::connectModel() {
    connect(&model_, &AppModel::sourceAppsChanged, this,
            [this] { sidebar_->setSourceApps(model_.sourceApps()); });
    connect(&model_, &AppModel::statusTextsChanged, this,
            [this] { sidebar_->setStatusText(QString::fromStdString(model_.searchStatusText())); });
    sidebar_->setStatusText(QString::fromStdString(model_.searchStatusText()));
}

// --- State ---

void LibraryView::setScope(std::optional<LibraryScope> scope) {
    scope_ = std::move(scope);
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
    restartSearchIfNeeded();
}

void LibraryView::setSort(ClipSort sort) {
    sort_ = sort;
    refreshToolbar();
    restartSearchIfNeeded();
}

void LibraryView::setShowsGrid(bool grid) {
    if (showsGrid_ != grid) {
        showsGrid_ = grid;
        model_.platform().defaults.set(kShowsGridKey, grid);
    }
    refresh();
}

const std::vector<Clip>& LibraryView::clips() const {
    return clipModel_->clips();
}

void LibraryView::setSelection(std::set<std::int64_t> selection) {
    selection_ = std::move(selection);
    applySelectionToViews();
    refresh();
}

LibraryQueryKey LibraryView::queryKey() const {
    return {query(), scope_.value_or(LibraryScope()), kind_, sort_};
}

bool LibraryView::isSearching() const {
    return LibraryQueryKey::isSearching(query());
}

std::vector<Clip> LibraryView::selectedClips() const {
    return clipsWithIds(selection_);
}

std::vector<Clip> LibraryView::clipsWithIds(const std::set<std::int64_t>& ids) const {
    std::vector<Clip> found;
    for (const Clip& clip : clips()) {
        if (clip.id && ids.count(*clip.id) > 0) {
            found.push_back(clip);
        }
    }
    return found;
}

// --- The search ---

void LibraryView::restartSearchIfNeeded() {
    const LibraryQueryKey key = queryKey();
    if (runningKey_ == key) {
        return;
    }
    runningKey_ = key;
    stream_.reset();
    batchArrived_ = false;
    if (model_.database() == nullptr) {
        return;
    }
    ++searchesStarted_;
    const ClipFilter filter =
        key.filter(model_.platform().clock.now(), QTimeZone::systemTimeZone());
    stream_ = model_.searchStream(key.query, filter, key.sort, AppModel::librarySearchLimit);
    if (!stream_) {
        return;
    }
    connect(stream_.get(), &SearchStream::batch, this, [this](const std::vector<Clip>& clips) {
        setClips(clips, std::exchange(batchArrived_, true));
    });
    connect(stream_.get(), &SearchStream::failed, this, [this](const QString& message) {
        Logger(model_.platform().log, LogCategory::app)
            .error("Library search failed: %s", {message.toStdString()});
    });
}

void LibraryView::setClips(const std::vector<Clip>& clips, bool again) {
    // Where each view's current row goes when its clip leaves: to the clip
    // after it (the one that moves up into its place), else the one before.
    std::vector<std::pair<QListView*, std::vector<std::int64_t>>> successors;
    for (QListView* view : {static_cast<QListView*>(list_), static_cast<QListView*>(grid_)}) {
        successors.emplace_back(view, successorsOf(view->currentIndex()));
    }
    syncing_ = true;
    clipModel_->setImageStore(storeOf(model_));
    clipModel_->setClips(clips);
    for (const auto& [view, candidates] : successors) {
        if (candidates.empty() || clipModel_->rowOf(candidates.front()) >= 0) {
            continue;  // no current row, or its clip is still listed
        }
        for (std::int64_t id : candidates) {
            if (const int row = clipModel_->rowOf(id); row >= 0) {
                view->selectionModel()->setCurrentIndex(clipModel_->index(row),
                                                        QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    syncing_ = false;
    // The selected clips left the same search (deleted, or no longer
    // matching): the row the list moved on to is selected instead, so a
    // second Delete takes the next clip. A new search keeps the selection.
    const bool selectionGone =
        !selection_.empty() &&
        std::none_of(selection_.begin(), selection_.end(),
                     [this](std::int64_t id) { return clipModel_->rowOf(id) >= 0; });
    const QModelIndex current =
        (showsGrid_ ? static_cast<QListView*>(grid_) : list_)->currentIndex();
    if (again && selectionGone && current.isValid()) {
        if (const Clip* clip = clipModel_->clipAt(current.row()); clip && clip->id) {
            selection_ = {*clip->id};
        }
    }
    applySelectionToViews();
    refresh();
}

std::vector<std::int64_t> LibraryView::successorsOf(const QModelIndex& current) const {
    // The current clip first, then the ones below it, then the ones above.
    std::vector<std::int64_t> ids;
    if (!current.isValid()) {
        return ids;
    }
    const auto& listed = clips();
    const auto at = static_cast<std::size_t>(current.row());
    for (std::size_t row = at; row < listed.size(); ++row) {
        ids.push_back(listed[row].id.value_or(-1));
    }
    for (std::size_t row = at; row-- > 0;) {
        ids.push_back(listed[row].id.value_or(-1));
    }
    return ids;
}

void LibraryView::applySelectionToViews() {
    syncing_ = true;
    QItemSelection rows;
    for (std::int64_t id : selection_) {
        const int row = clipModel_->rowOf(id);
        if (row >= 0) {
            const QModelIndex index = clipModel_->index(row, 0);
            rows.select(index, index);
        }
    }
    list_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    grid_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    grid_->viewport()->update();
    syncing_ = false;
}

void LibraryView::readSelectionFromList() {
    if (syncing_) {
        return;
    }
    std::set<std::int64_t> chosen;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
        chosen.insert(index.data(ClipListModel::IdRole).toLongLong());
    }
    // A click with Ctrl or Shift adds to the selection: selected clips that
    // are not listed stay selected then.
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    if (held & (Qt::ControlModifier | Qt::ShiftModifier)) {
        for (std::int64_t id : selection_) {
            if (clipModel_->rowOf(id) < 0) {
                chosen.insert(id);
            }
        }
    }
    selection_ = std::move(chosen);
    grid_->selectionModel()->select(list_->selectionModel()->selection(),
                                    QItemSelectionModel::ClearAndSelect);
    refreshDetail();
    refreshToolbar();
}

// --- The content column ---

void LibraryView::selectTile(std::int64_t id, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) {
        if (selection_.erase(id) == 0) {
            selection_.insert(id);
        }
    } else {
        selection_ = {id};
    }
    applySelectionToViews();
    refresh();
}

void LibraryView::focusResults() {
    if (selection_.empty() && !clips().empty() && clips().front().id) {
        setSelection({*clips().front().id});
    }
    list_->setFocus(Qt::OtherFocusReason);
}

bool LibraryView::toggleQuickLook() {
    if (quickLookURL_) {
        closeQuickLook();
        return true;
    }
    const std::vector<Clip> selected = selectedClips();
    if (selected.size() != 1) {
        return false;
    }
    const std::optional<QUrl> url =
        ClipConversions::quickLookURL(selected.front(), storeOf(model_));
    if (!url) {
        return false;
    }
    quickLookURL_ = url;
    if (quickLook_ == nullptr) {
        quickLook_ = new QuickLookWindow([this] { quickLookURL_.reset(); }, this);
    }
    quickLook_->showFile(*url);
    return true;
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
    viewButtons_->button(showsGrid_ ? 1 : 0)->setChecked(true);
    if (clips().empty()) {
        if (query().empty()) {
            emptyState_->setContent("doc.on.clipboard", tr("No Clips"),
                                    tr("Copy something, then press Ctrl+Alt+V."));
        } else {
            emptyState_->setContent("doc.on.clipboard", tr("No Matches"),
                                    tr("Try different words."));
        }
    }
    emptyState_->setVisible(clips().empty());
    content_->setCurrentIndex(showsGrid_ ? kGridPage : kListPage);
}

void LibraryView::refreshDetail() {
    const std::vector<Clip> selected = selectedClips();
    if (selected.size() == 1) {
        preview_->setClip(selected.front(), storeOf(model_));
        detail_->setCurrentIndex(kPreviewPage);
        return;
    }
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
    sortButton_->setEnabled(!searching);
    sortButton_->setToolTip(searching ? tr("Search results are sorted by relevance")
                                      : tr("Sort clips"));
    for (int i = 0; i < sortActions_.size(); ++i) {
        sortActions_[i]->setChecked(static_cast<int>(sort_) == i);
    }
    const std::vector<Clip> selected = selectedClips();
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
    return !selected.empty() && allPinned(selected);
}

QAbstractButton* LibraryView::listButton() const {
    return viewButtons_->button(0);
}

QAbstractButton* LibraryView::gridButton() const {
    return viewButtons_->button(1);
}

}  // namespace quillark::ui
