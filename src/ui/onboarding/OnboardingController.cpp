#include "ui/onboarding/OnboardingController.h"

#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/common/ScreenFit.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/OnboardingWindow.h"

namespace quillark::ui {

OnboardingController::OnboardingController(AppModel& model, OnboardingServices services,
                                           std::function<void()> closed)
    : state_(model, services), closed_(std::move(closed)) {}

OnboardingController::~OnboardingController() {
    state_.stopPermissionPoll();
    delete window_.data();
}

QWidget* OnboardingController::window() const {
    return window_.data();
}

void OnboardingController::show() {
    if (!window_) {
        createWindow();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void OnboardingController::createWindow() {
    auto* window = new OnboardingWindow([this] { windowWillClose(); });
    window->setWindowTitle(QStringLiteral("Welcome to Quillark"));
    QPointer<OnboardingWindow> weak(window);
    state_.close = [weak] {
        if (weak) {
            weak->close();
        }
    };
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view keeps its size; on a screen too small for it the window
    // shrinks and the view scrolls inside it.
    auto* scroller = new QScrollArea(window);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setAlignment(Qt::AlignCenter);
    scroller->setWidget(new OnboardingView(state_, scroller));
    layout->addWidget(scroller);
    const QRect room = ScreenFit::roomOf(*window);
    const QMargins frame = ScreenFit::frameOf(*window);
    QSize wanted(width, height);
    const QSize fits = ScreenFit::fitted(wanted, room, frame);
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
    // Room for the scroll bar of the other direction when one shows.
    if (fits.height() < wanted.height()) {
        wanted.rwidth() += bar;
    }
    if (fits.width() < wanted.width()) {
        wanted.rheight() += bar;
    }
    const QRect placed = ScreenFit::centred(wanted, room, frame);
    window->setFixedSize(placed.size());
    // The client area's place: a move would place the frame, whose size is
    // not known yet.
    window->setGeometry(placed);
    window_ = window;
}

void OnboardingController::windowWillClose() {
    state_.hotkeyTester = nullptr;
    // The close may come from a button inside the view: the view and the
    // window go once that click has returned, the poll at once.
    state_.stopPermissionPoll();
    if (auto* view = window_ ? window_->findChild<OnboardingView*>() : nullptr) {
        view->hide();
        view->deleteLater();
    }
    if (window_) {
        window_->deleteLater();
    }
    window_ = nullptr;
    const auto closed = closed_;
    if (closed) {
        closed();
    }
}

}  // namespace quillark::ui
