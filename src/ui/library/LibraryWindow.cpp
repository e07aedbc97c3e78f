#include "ui/library/LibraryWindow.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <algorithm>

#include "model/AppModel.h"
#include "ui/library/LibraryView.h"

namespace quillark::ui {

LibraryWindow::LibraryWindow(AppModel& model, LibraryServices services, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      undoStack_(new QUndoStack(this)),
      undoAction_(undoStack_->createUndoAction(this, tr("Undo"))),
      view_(new LibraryView(model, services, *undoStack_, this)),
      saveTimer_(new QTimer(this)) {
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(kSaveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, &LibraryWindow::saveFrame);
    setWindowTitle(QStringLiteral("Quillark"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Undo only: a step leaves the stack once undone, and no redo is offered.
    undoAction_->setShortcut(QKeySequence::Undo);
    undoAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(undoAction_);
    addToolBar(Qt::TopToolBarArea, view_->toolbar());
    setUnifiedTitleAndToolBarOnMac(true);
    setCentralWidget(view_);
    resize(kDefaultWidth, kDefaultHeight);
    restoreFrame();
    restored_ = true;
}

LibraryWindow::~LibraryWindow() {
    if (saveTimer_->isActive()) {
        writeFrame();
    }
}

void LibraryWindow::restoreFrame() {
    const auto saved = model_.platform().defaults.stringValue(kFrameKey);
    if (saved && restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)))) {
        keepOnScreen();
    }
}

void LibraryWindow::keepOnScreen() {
    // Qt restores a frame saved on a larger screen as it was: on this one the
    // window would open partly off it, its close button and its edges out of
    // reach. It shrinks to the screen it opens on and moves wholly onto it,
    // its title bar too.
    if (isMaximized() || isFullScreen()) {
        return;
    }
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    const QRect room = (screen != nullptr ? screen : this->screen())->availableGeometry();
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    QRect frame = geometry();
    frame.setWidth(std::min(frame.width(), room.width()));
    frame.setHeight(std::min(frame.height(), room.height() - titleBar));
    frame.moveLeft(std::clamp(frame.left(), room.left(), room.right() + 1 - frame.width()));
    frame.moveTop(
        std::clamp(frame.top(), room.top() + titleBar, room.bottom() + 1 - frame.height()));
    setGeometry(frame);
}

void LibraryWindow::saveFrame() {
    saveTimer_->stop();
    if (!restored_ || !isVisible()) {
        return;
    }
    writeFrame();
}

void LibraryWindow::writeFrame() {
    model_.platform().defaults.set(kFrameKey, saveGeometry().toBase64().toStdString());
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
}

void LibraryWindow::hideEvent(QHideEvent* event) {
    if (saveTimer_->isActive()) {
        saveTimer_->stop();
        writeFrame();
    }
    QMainWindow::hideEvent(event);
}

void LibraryWindow::frameChanged() {
    if (restored_ && isVisible()) {
        saveTimer_->start();
    }
}

void LibraryWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    frameChanged();
}

void LibraryWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    frameChanged();
}

}  // namespace quillark::ui
