#include "ui/onboarding/OnboardingController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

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
    window->setFixedSize(width, height);
    QPointer<OnboardingWindow> weak(window);
    state_.close = [weak] {
        if (weak) {
            weak->close();
        }
    };
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingView(state_, window));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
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
