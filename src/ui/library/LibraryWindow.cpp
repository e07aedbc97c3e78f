#include "ui/library/LibraryWindow.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

#include "model/AppModel.h"
#include "ui/common/ScreenFit.h"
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
    addKeyboardActions(services);
    addToolBar(Qt::TopToolBarArea, view_->toolbar());
    setUnifiedTitleAndToolBarOnMac(true);
    setCentralWidget(view_);
    // The window manager places a new window; it only has to fit.
    resize(ScreenFit::fitted({kDefaultWidth, kDefaultHeight}, ScreenFit::roomOf(*this),
                             ScreenFit::frameOf(*this)));
    restoreFrame();
    restored_ = true;
}

void LibraryWindow::addKeyboardActions(const LibraryServices& services) {
    auto* find = new QAction(tr("Find"), this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        QLineEdit* field = view_->searchField();
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
    addAction(find);
    if (services.openSettings) {
        auto* settings = new QAction(tr("Settings\u2026"), this);
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->setShortcutContext(Qt::WindowShortcut);
        connect(settings, &QAction::triggered, this, services.openSettings);
        addAction(settings);
    }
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
    setGeometry(ScreenFit::placed(geometry(), ScreenFit::roomOf(*this), ScreenFit::frameOf(*this)));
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
