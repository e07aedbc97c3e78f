#include "ui/library/LibraryWindow.h"

#include <QByteArray>
#include <QCloseEvent>
#include <QToolBar>
#include <QUndoStack>

#include "model/AppModel.h"
#include "ui/library/LibraryView.h"

namespace quillark::ui {

LibraryWindow::LibraryWindow(AppModel& model, LibraryServices services, QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      undoStack_(new QUndoStack(this)),
      undoAction_(undoStack_->createUndoAction(this, tr("Undo"))),
      view_(new LibraryView(model, services, *undoStack_, this)) {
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

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::restoreFrame() {
    const auto saved = model_.platform().defaults.stringValue(kFrameKey);
    if (saved) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    }
}

void LibraryWindow::saveFrame() {
    if (!restored_ || !isVisible()) {
        return;
    }
    model_.platform().defaults.set(kFrameKey, saveGeometry().toBase64().toStdString());
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
}

void LibraryWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    saveFrame();
}

void LibraryWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    saveFrame();
}

}  // namespace quillark::ui
