/*
 * Builds the quick panel's window when the controller is made, keeps a search view ready ahead of
 * each show, and places the panel on the pointer's screen. A view is rebuilt only after it has
 * been shown: a hide schedules the rebuild after kNextViewDelay, a show cancels any rebuild still
 * waiting, and show() itself rebuilds if the view it finds was shown before. The first view is
 * made in a posted task, so construction stays short.
 */
#include "ui/panel/QuickPanelController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "model/AppModel.h"
#include "ui/common/PasteWindowWatch.h"
#include "ui/panel/PanelPlacement.h"
#include "ui/panel/QuickPanel.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark::ui {

QuickPanelController::QuickPanelController(AppModel& model, QObject* parent)
    : QObject(parent), model_(model), cursor_([] { return QCursor::pos(); }) {
    // The window exists before the first hotkey, so the first opening costs
    // what every later one does.
    panel().winId();
    watchPasteWindow(panel(), model_);
    // The winId() call above has created the native window, so windowHandle() is not null here.
    connect(panel().windowHandle(), &QWindow::visibleChanged, this,
            &QuickPanelController::panelVisibilityChanged);
    // The view next, in a turn of its own: neither holds the GUI thread long.
    // A show before then has made one already.
    QPointer<QuickPanelController> self(this);
    // The QPointer drops the task if the controller is destroyed before it runs; the null check
    // skips it if a show has already made a view.
    model_.platform().main.post([self] {
        if (self && self->view() == nullptr) {
            self->prepareView();
        }
    });
}

QuickPanelController::~QuickPanelController() = default;

QuickPanel& QuickPanelController::panel() {
    if (!panel_) {
        panel_ = std::make_unique<QuickPanel>();
    }
    return *panel_;
}

QuickSearchView* QuickPanelController::view() const {
    return panel_ ? qobject_cast<QuickSearchView*>(panel_->content()) : nullptr;
}

void QuickPanelController::closePanel() {
    if (panel_) {
        panel_->close();
    }
}

void QuickPanelController::prepareView() {
    const QuickSearchView* current = view();
    // An unshown view still holds its fresh state and prefetched list, so it is kept.
    if (current != nullptr && !current->wasShown()) {
        return;
    }
    QPointer<QuickPanelController> self(this);
    auto* next = new QuickSearchView(model_, [self] {
        if (self) {
            self->closePanel();
        }
    });
    // setContent deletes the previous view.
    panel().setContent(next);
    // Starts the view's search now, so its list is ready before the show.
    next->prepare();
}

void QuickPanelController::panelVisibilityChanged(bool visible) {
    if (visible) {
        // Showing cancels a waiting rebuild, so the visible view is not swapped out.
        nextView_.cancel();
        return;
    }
    QPointer<QuickPanelController> self(this);
    nextView_ = model_.platform().main.schedule(kNextViewDelay, [self] {
        // Rechecked at run time: the panel may have been shown again within the delay.
        if (self && !self->panel().isVisible()) {
            self->prepareView();
        }
    });
}

void QuickPanelController::show() {
    QuickPanel& window = panel();
    prepareView();
    place();
    // Must come before show(): holdPaintUntilActive does nothing once the window is visible.
    window.holdPaintUntilActive();
    window.show();
    window.raise();
    window.activateWindow();
}

void QuickPanelController::place() {
    std::vector<PanelPlacement::Screen> screens;
    std::optional<std::size_t> primary;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (QScreen* screen : all) {
        if (screen == QGuiApplication::primaryScreen()) {
            // The index is taken before the push, so it is the primary screen's position in
            // `screens`.
            primary = screens.size();
        }
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    }
    // Without any screen the panel stays where it was.
    if (const auto screen = PanelPlacement::screenFor(screens, primary, cursor_())) {
        // panel_ is non-null here because show() calls panel() before place().
        panel_->move(PanelPlacement::topLeft(screen->available, panel_->size()));
    }
}

}  // namespace quillark::ui
