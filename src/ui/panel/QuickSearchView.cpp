#include "ui/panel/QuickSearchView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>
#include <utility>

#include "model/AppModel.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/ClipListModel.h"
#include "ui/common/ClipPreview.h"
#include "ui/common/ClipboardAccessBanner.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/EmptyStateView.h"
#include "ui/common/KindPicker.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/panel/ResultRow.h"

namespace quillark::ui {

namespace {

// Qt's line edit draws its text a few pixels in from its edges.
constexpr int kFieldPadding = 8;
constexpr int kFieldTextInset = 2;
// Between the field and the status lines under it.
constexpr int kStatusSpacing = 2;

// A line under the search field, its text starting where the field's does.
ElidedLabel* statusLabel(const QString& name, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setObjectName(name);
    label->setContentsMargins(kFieldTextInset, 0, 0, 0);
    TextStyles::apply(label, TextStyle::caption);
    TextStyles::setSecondary(label);
    label->hide();
    return label;
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

std::optional<ImageStore> storeOf(const AppModel& model) {
    const ImageStore* store = model.imageStore();
    return store ? std::optional<ImageStore>(*store) : std::nullopt;
}

}  // namespace

QuickSearchView::QuickSearchView(AppModel& model, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      model_(model),
      close_(std::move(close)),
      pasteSteps_(QuickPaste::stepsFor(model)) {
    setObjectName(QStringLiteral("quickSearchView"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    images_ = new ClipImageLoader(this);
    results_ = new ClipListModel([&model] { return model.platform().clock.now(); }, this);
    results_->setImageLoader(images_);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    banner_ = new ClipboardAccessBanner(
        [&model] { model.platform().workspace.openURL(AppModel::pasteboardPrivacyURL()); }, this);
    stack->addWidget(banner_);
    stack->addWidget(makeSearchBar());
    stack->addWidget(divider(Qt::Horizontal, this));
    stack->addWidget(makeResults(), 1);
    stack->addWidget(divider(Qt::Horizontal, this));
    stack->addWidget(makeFooter());

    banner_->setAccessBehavior(model.accessBehavior());
    connect(&model, &AppModel::accessBehaviorChanged, this,
            [this] { banner_->setAccessBehavior(model_.accessBehavior()); });
    for (auto signal : {&AppModel::statusTextsChanged, &AppModel::modelStateChanged,
                        &AppModel::unindexedCountChanged}) {
        connect(&model, signal, this, &QuickSearchView::refreshStatus);
    }
    connect(&model, &AppModel::storeProblemChanged, this, &QuickSearchView::refreshStatus);
    connect(&model, &AppModel::startupErrorChanged, this, &QuickSearchView::refreshPreview);
    refreshStatus();
    refreshPreview();
    refreshFooter();
}

QuickSearchView::~QuickSearchView() = default;

QWidget* QuickSearchView::makeSearchBar() {
    auto* bar = new QWidget(this);
    auto* layout = new QGridLayout(bar);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setVerticalSpacing(kStatusSpacing);
    picker_ = new KindPicker(bar);
    layout->addWidget(picker_, 0, 0);
    auto* magnifier = new QLabel(bar);
    magnifier->setObjectName(QStringLiteral("searchSymbol"));
    SymbolIcons::apply(magnifier, "magnifyingglass", 16);
    TextStyles::setSecondary(magnifier);
    layout->addWidget(magnifier, 0, 1);
    field_ = new QLineEdit(bar);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(
        QStringLiteral("Describe what you copied, e.g. pricing table screenshot"));
    field_->setFrame(false);
    TextStyles::apply(field_, TextStyle::title3);
    field_->setAccessibleName(QStringLiteral("Smart search clipboard history"));
    field_->installEventFilter(this);
    // The placeholder is the only hint of what to type: the field keeps room
    // for all of it.
    const QMargins textMargins = field_->textMargins();
    field_->setMinimumWidth(field_->fontMetrics().horizontalAdvance(field_->placeholderText()) +
                            textMargins.left() + textMargins.right() + kFieldPadding);
    layout->addWidget(field_, 0, 2);
    layout->setColumnStretch(2, 1);
    // Beside the field, the status had too little room to be read whole; under
    // it, each message has a line of the field's width. What can't be saved
    // comes first: it is what the user must act on.
    problem_ = statusLabel(QStringLiteral("saveProblem"), bar);
    layout->addWidget(problem_, 1, 2);
    status_ = statusLabel(QStringLiteral("searchStatus"), bar);
    layout->addWidget(status_, 2, 2);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        refreshPreview();
        runSearch();
    });
    connect(field_, &QLineEdit::returnPressed, this, &QuickSearchView::pasteSelected);
    connect(picker_, &KindPicker::kindChanged, this, [this](const LibraryScope& kind) {
        kind_ = kind;
        runSearch();
    });
    return bar;
}

QWidget* QuickSearchView::makeResults() {
    auto* area = new QWidget(this);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListView(area);
    list_->setObjectName(QStringLiteral("results"));
    list_->setAccessibleName(QStringLiteral("Results"));
    list_->setFixedWidth(kListWidth);
    list_->setModel(results_);
    rowDelegate_ = new ResultRow(list_);
    list_->setItemDelegate(rowDelegate_);
    // The highlight is this view's own selection; the list never takes the
    // focus from the field, and a right-click or a click on empty space
    // changes nothing.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (!index.isValid()) {
            return;
        }
        contextMenu(index.data(ClipListModel::IdRole).toLongLong())
            ->popup(list_->viewport()->mapToGlobal(pos));
    });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Clip* clip = results_->clipAt(index.row())) {
            paste(*clip);
        }
    });
    layout->addWidget(list_);
    layout->addWidget(divider(Qt::Vertical, area));

    pane_ = new QStackedWidget(area);
    empty_ = new EmptyStateView(pane_);
    preview_ = new ClipPreview(pane_);
    preview_->setImageLoader(images_);
    pane_->addWidget(empty_);
    pane_->addWidget(preview_);
    layout->addWidget(pane_, 1);
    return area;
}

QWidget* QuickSearchView::makeFooter() {
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("footer"));
    auto* layout = new QHBoxLayout(footer_);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(16);
    auto button = [this, layout](const QString& title, const char* name) {
        auto* b = new QPushButton(title, footer_);
        b->setObjectName(QLatin1String(name));
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        TextStyles::apply(b, TextStyle::caption);
        layout->addWidget(b);
        return b;
    };
    pasteButton_ = button(QStringLiteral("Paste"), "pasteButton");
    pinButton_ = button(QStringLiteral("Pin"), "pinButton");
    deleteButton_ = button(QStringLiteral("Delete"), "deleteButton");
    QPalette destructive = deleteButton_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        destructive.setColor(group, QPalette::ButtonText, QColor(220, 53, 34));
    }
    deleteButton_->setPalette(destructive);
    layout->addStretch(1);
    auto* keys =
        new QLabel(QString::fromUtf8(
                       "\u21A9 paste \u00B7 Ctrl+P pin \u00B7 Ctrl+\u232B delete \u00B7 esc close"),
                   footer_);
    keys->setObjectName(QStringLiteral("keyHints"));
    TextStyles::apply(keys, TextStyle::caption);
    TextStyles::setSecondary(keys);
    layout->addWidget(keys);

    connect(pasteButton_, &QPushButton::clicked, this, &QuickSearchView::pasteSelected);
    connect(pinButton_, &QPushButton::clicked, this, &QuickSearchView::togglePinSelected);
    connect(deleteButton_, &QPushButton::clicked, this, &QuickSearchView::deleteSelected);
    pinShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    deleteShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace), this);
    connect(pinShortcut_, &QShortcut::activated, this, &QuickSearchView::togglePinSelected);
    connect(deleteShortcut_, &QShortcut::activated, this, &QuickSearchView::deleteSelected);
    return footer_;
}

void QuickSearchView::prepare() {
    if (!started_ && !stream_) {
        runSearch();
    }
}

void QuickSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        shownAt_ = model_.platform().clock.now();
        field_->setFocus();
        // A list fetched ahead may have been waiting a while: its times are
        // counted from now, before anything is painted.
        results_->refreshRelativeTimes();
        showRecentClips();
        refreshPreview();
        if (!stream_) {
            runSearch();
        }
    } else if (!stream_) {
        runSearch();
    }
}

void QuickSearchView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A closed panel has no use for batches: without this every copy made
    // while it is hidden would read its whole listing again and rebuild the
    // preview nobody sees.
    stream_.reset();
}

const std::vector<Clip>& QuickSearchView::results() const {
    return results_->clips();
}

const Clip* QuickSearchView::listedClip(std::int64_t id) const {
    const int row = results_->rowOf(id);
    return row < 0 ? nullptr : results_->clipAt(row);
}

const Clip* QuickSearchView::selectedClip() const {
    return selection_ ? listedClip(*selection_) : nullptr;
}

void QuickSearchView::showRecentClips() {
    // The model keeps the newest clips of this very listing for the tray menu:
    // showing them at once spares the first paint the round trip to the
    // database, which for a clip of many megabytes is most of the opening. The
    // search's own batch then extends the list in place.
    // They can lag a copy just made, so until the user moves the highlight it
    // goes to the top of the search's first batch.
    // A view made ahead whose search has answered shows its own list: that
    // search has been kept current all along.
    if (!answered_ && query_.isEmpty() && kind_ == LibraryScope() &&
        !model_.recentClips().empty()) {
        applyBatch(model_.recentClips(), false);
        provisional_ = true;
    }
}

void QuickSearchView::runSearch() {
    if (model_.database() == nullptr) {
        return;
    }
    const ClipFilter filter =
        kind_.filter(model_.platform().clock.now(), QTimeZone::systemTimeZone());
    // Replacing the stream stops the old search: none of its batches arrive.
    stream_ = model_.searchStream(query_.toStdString(), filter, ClipSort::lastUsed, kResultLimit);
    if (!stream_) {
        return;
    }
    connect(stream_.get(), &SearchStream::batch, this,
            [this, first = true](const std::vector<Clip>& clips) mutable {
                answered_ = true;
                applyBatch(clips, !std::exchange(first, false));
            });
    connect(stream_.get(), &SearchStream::failed, this, [this](const QString& message) {
        Logger(model_.platform().log, LogCategory::app)
            .error("Search failed: %s", {message.toStdString()});
    });
}

bool QuickSearchView::copiedBeforeTheShow(const Clip& top) const {
    const auto& shown = results();
    if (!shownAt_ || top.lastUsedAt > *shownAt_ || shown.empty() ||
        top.lastUsedAt <= shown.front().lastUsedAt) {
        return false;
    }
    // A clip listed already and not used since (a list ranked anew as the
    // indexer or text recognition adds to it, a clip pinned) is no copy.
    const Clip* listed = top.id ? listedClip(*top.id) : nullptr;
    return listed == nullptr || listed->lastUsedAt < top.lastUsedAt;
}

void QuickSearchView::applyBatch(const std::vector<Clip>& clips, bool update) {
    // A copy made just before the panel opened can reach the list only after
    // the show (a large copy, or its owner slow to hand it over). Until the
    // user moves the highlight it keeps to the top row, so Return pastes that
    // copy rather than the older clip it pushed down. A copy made while the
    // panel is open leaves the highlight where it is: the user may be about
    // to paste what they are looking at. A copy's time is when it was made,
    // however long it took to read.
    const auto& shown = results();
    const bool followTop = update && !userMoved_ && selection_ && !shown.empty() &&
                           shown.front().id == selection_ && !clips.empty() &&
                           copiedBeforeTheShow(clips.front());
    results_->setImageStore(storeOf(model_));
    results_->setClips(clips);
    std::optional<std::int64_t> next = selection_;
    // A view not shown yet starts on its first result, whatever came before.
    if (std::exchange(provisional_, false) || followTop || !started_ || !selection_ ||
        listedClip(*selection_) == nullptr) {
        next = clips.empty() ? std::nullopt
                             : std::optional<std::int64_t>(clips.front().id.value_or(-1));
        userMoved_ = false;
    }
    const bool changed = next != selection_;
    selection_ = next;
    rowDelegate_->setSelection(selection_);
    if (changed) {
        selectionChanged();
    } else {
        // A kept highlight may have moved down the new list: Return pastes
        // it, so it stays in sight.
        scrollToSelection();
        refreshPreview();
        refreshFooter();
    }
}

void QuickSearchView::scrollToSelection() {
    if (!selection_) {
        return;
    }
    const int row = results_->rowOf(*selection_);
    if (row >= 0) {
        list_->scrollTo(results_->index(row), QAbstractItemView::EnsureVisible);
    }
}

void QuickSearchView::setSelection(std::optional<std::int64_t> selection) {
    provisional_ = false;
    userMoved_ = true;
    if (selection == selection_) {
        field_->setFocus();
        return;
    }
    selection_ = selection;
    rowDelegate_->setSelection(selection_);
    selectionChanged();
}

void QuickSearchView::selectionChanged() {
    scrollToSelection();
    field_->setFocus();
    list_->viewport()->update();
    refreshPreview();
    refreshFooter();
}

void QuickSearchView::moveSelection(int delta) {
    const auto& clips = results();
    if (clips.empty()) {
        return;
    }
    const int count = static_cast<int>(clips.size());
    int index = selection_ ? results_->rowOf(*selection_) : -1;
    if (index < 0) {
        index = -delta;
    }
    const int target = std::min(count - 1, std::max(0, index + delta));
    setSelection(clips[static_cast<std::size_t>(target)].id.value_or(-1));
}

void QuickSearchView::refreshPreview() {
    const Clip* clip = selectedClip();
    if (clip == nullptr) {
        if (const auto& error = model_.startupError(); error && query_.isEmpty()) {
            // Nothing can be recorded: say why, in full, rather than wait for copies.
            empty_->setDatabaseError(*error);
        } else if (query_.isEmpty()) {
            empty_->setContent("doc.on.clipboard", QStringLiteral("No clips yet"),
                               QStringLiteral("Copy something and it shows up here."));
        } else {
            empty_->setContent("doc.on.clipboard", QStringLiteral("No matches"),
                               QStringLiteral("Try different words."));
        }
        pane_->setCurrentWidget(empty_);
        return;
    }
    // While the view waits for its first show, the preview is built once,
    // to have its widgets and fonts ready; what the later lists bring waits
    // for the show. (The preview itself ignores the clip it already shows.)
    if (started_ || !previewBuilt_) {
        preview_->setClip(*clip, storeOf(model_));
        previewBuilt_ = true;
    }
    pane_->setCurrentWidget(preview_);
}

void QuickSearchView::refreshFooter() {
    const Clip* clip = selectedClip();
    pinButton_->setText(clip && clip->pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    footer_->setEnabled(clip != nullptr);
    pinShortcut_->setEnabled(clip != nullptr);
    deleteShortcut_->setEnabled(clip != nullptr);
}

void QuickSearchView::refreshStatus() {
    // (Settings that can't be saved are the settings window's and the tray's
    // to tell.)
    const auto& problem = model_.storeProblem();
    problem_->setFullText(problem ? QString::fromStdString(storeProblemText(*problem)) : QString());
    problem_->setVisible(problem.has_value());
    const bool idle =
        model_.modelState().is(ModelState::Case::ready) && model_.unindexedCount() < 1;
    status_->setFullText(idle ? QString() : QString::fromStdString(model_.searchStatusText()));
    status_->setVisible(!idle);
}

bool QuickSearchView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
                moveSelection(-1);
                return true;
            case Qt::Key_Down:
                moveSelection(+1);
                return true;
            case Qt::Key_Escape:
                if (close_) {
                    close_();
                }
                return true;
            default:
                break;
        }
    }
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton) {
            const QModelIndex index = list_->indexAt(press->position().toPoint());
            if (index.isValid()) {
                setSelection(index.data(ClipListModel::IdRole).toLongLong());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quillark::ui
