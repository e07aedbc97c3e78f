// The library's layout: the columns, the toolbar and what they are wired to.
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/AppModel.h"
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
#include "ui/library/LibraryView.h"

namespace quillark::ui {

// Builds the middle column: the clipboard-access banner, then the list and grid pages with the
// empty state laid over them, plus the Delete shortcut. Both views share clipModel_, so switching
// pages keeps the clips.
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
    // The banner is the receiver, so this connection ends when the banner is destroyed.
    connect(&model_, &AppModel::accessBehaviorChanged, banner,
            [this, banner] { banner->setAccessBehavior(model_.accessBehavior()); });
    layout->addWidget(banner);

    // Handlers shared by both views. The list's copy adds Return and its own menu flag, and the
    // grid's copy adds only its menu flag.
    LibraryClipViewHandlers handlers;
    // Returns whether Space was handled, so an unhandled press can go on to the view.
    handlers.space = [this] { return toggleQuickLook(); };
    // The preview does not take the focus from the list, so its Escape comes here.
    handlers.escape = [this] {
        if (!quickLookURL_) {
            return false;
        }
        closeQuickLook();
        return true;
    };
    handlers.activate = [this](const QModelIndex& index) { activate(index); };
    handlers.tileClicked = [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
        if (const Clip* clip = clipModel_->clipAt(index.row())) {
            // A clip without an id is passed as id 0.
            selectTile(clip->id.value_or(0), modifiers);
        }
    };
    handlers.copy = [this] { copy(selectedClips()); };
    // Copied after the shared handlers are set, so both views get them.
    auto listHandlers = handlers;
    // Return in the list pastes the selection and does nothing when no listed clip is selected.
    listHandlers.submit = [this] {
        if (const std::vector<Clip> selected = selectedClips(); !selected.empty()) {
            paste(selected);
        }
    };
    listHandlers.contextMenu = [this](const QModelIndex& index, const QPoint& global) {
        openMenu(index, global, false);
    };
    auto gridHandlers = handlers;
    gridHandlers.contextMenu = [this](const QModelIndex& index, const QPoint& global) {
        // fromGrid makes a right click on empty grid space open no menu, whereas the list opens
        // one with no clips.
        openMenu(index, global, true);
    };
    list_ = new LibraryClipList(listHandlers, column);
    list_->setModel(clipModel_);
    list_->setAccessibleName(tr("Clips"));
    grid_ = new LibraryClipGrid(gridHandlers, column);
    grid_->setModel(clipModel_);
    grid_->setAccessibleName(tr("Clips"));
    // Only the list's selection model feeds selection_; grid clicks go through selectTile instead.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibraryView::readSelectionFromList);
    content_ = new QStackedWidget(column);
    // The indices must match kListPage and kGridPage, which refreshContent uses to pick the page.
    content_->insertWidget(kListPage, list_);
    content_->insertWidget(kGridPage, grid_);
    // Laid over the list rather than in its place: an empty list still takes
    // the focus (Return in the search field) and its context menu.
    emptyState_ = new EmptyStateView(column);
    // Clicks pass through the overlay to the list beneath it.
    emptyState_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* overlay = new QGridLayout;
    overlay->addWidget(content_, 0, 0);
    // Both widgets sit in cell 0,0, so the empty state covers the stacked views. The stretch of 1
    // gives them all the height below the banner.
    overlay->addWidget(emptyState_, 0, 0);
    layout->addLayout(overlay, 1);

    // Only while the column has the focus, so that the search field keeps its keys.
    deleteAction_ = new QAction(tr("Delete"), column);
    deleteAction_->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // With WidgetWithChildrenShortcut, Delete and Backspace fire only while focus is inside this
    // column.
    deleteAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteAction_, &QAction::triggered, this, [this] { deleteWithUndo(selectedClips()); });
    column->addAction(deleteAction_);
    return column;
}

// The detail column's pages sit at kPreviewPage and kNoPreviewPage. The preview uses the same
// image loader as the clip model.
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
    // Exclusive, with id 0 for the list and 1 for the grid. refreshContent, listButton and
    // gridButton all rely on these ids.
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
    // With InstantPopup, a click opens the sort menu directly.
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    auto* sortMenu = new QMenu(sortButton_);
    sortMenu->addSection(tr("Sort By"));
    // The action group keeps one sort checked. The order of sortActions_ gives the index that
    // refreshToolbar matches against ClipSort.
    auto* sortGroup = new QActionGroup(sortMenu);
    for (const auto& [text, sort] : {std::pair{tr("Last Used"), ClipSort::lastUsed},
                                     std::pair{tr("Date Captured"), ClipSort::created},
                                     std::pair{tr("Times Copied"), ClipSort::timesCopied}}) {
        QAction* action = sortMenu->addAction(text);
        action->setCheckable(true);
        action->setActionGroup(sortGroup);
        // An init-capture copies the sort, since before C++20 a structured binding cannot be
        // captured directly.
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
    // Wide enough for "Unpin" from the start: the label is never cut while the
    // toolbar catches up with a change, and the buttons after it stay put.
    pinButton_ = addButton(tr("Unpin"), "pin.slash");
    // The button is measured while it reads "Unpin", the longer label.
    pinButton_->setMinimumWidth(pinButton_->sizeHint().width());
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
    // The toolbar updates sort enablement, the content updates the empty-state wording, and then
    // the key decides whether a new search starts.
    connect(searchField_, &QLineEdit::textChanged, this, [this] {
        refreshToolbar();
        refreshContent();
        restartSearchIfNeeded();
    });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        // In grid mode Return in the search field does nothing.
        if (!showsGrid_) {
            focusResults();
        }
    });
}

void LibraryView::connectModel() {
    // Each signal is followed by a read of the current value from the model.
    connect(&model_, &AppModel::sourceAppsChanged, this,
            [this] { sidebar_->setSourceApps(model_.sourceApps()); });
    connect(&model_, &AppModel::statusTextsChanged, this,
            [this] { sidebar_->setStatusText(QString::fromStdString(model_.searchStatusText())); });
    // Set once now, because the signal covers only later changes.
    sidebar_->setStatusText(QString::fromStdString(model_.searchStatusText()));
    connect(&model_, &AppModel::startupErrorChanged, this, &LibraryView::refreshContent);
}

QAbstractButton* LibraryView::listButton() const {
    // Id 0 is the list button added in buildToolbar.
    return viewButtons_->button(0);
}

QAbstractButton* LibraryView::gridButton() const {
    // Id 1 is the grid button added in buildToolbar.
    return viewButtons_->button(1);
}

}  // namespace quillark::ui
