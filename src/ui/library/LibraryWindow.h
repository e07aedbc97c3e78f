#pragma once

#include <QMainWindow>

#include "ui/library/LibraryServices.h"

class QTimer;
class QUndoStack;

namespace quillark {
class AppModel;
class ApplicationCatalog;
}  // namespace quillark

namespace quillark::ui {

class LibraryView;

// The titled library window around its view. Closing only hides it; its
// frame is kept in the user defaults under "Library" and restored when it is
// built again, in this run or a later one. A drag or resize sends dozens of
// events a second: the frame is saved once they stop for `kSaveDelayMs`, and
// when the window closes or hides.
class LibraryWindow : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr const char* kFrameKey = "Library";
    static constexpr int kDefaultWidth = 1000;
    static constexpr int kDefaultHeight = 640;
    static constexpr int kSaveDelayMs = 500;

    LibraryWindow(AppModel& model, LibraryServices services, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    LibraryView* view() const { return view_; }
    QUndoStack* undoStack() const { return undoStack_; }
    QAction* undoAction() const { return undoAction_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Ctrl+F to the search field, Ctrl+, to the settings.
    void addKeyboardActions(const LibraryServices& services);
    void restoreFrame();
    void keepOnScreen();
    void saveFrame();
    void writeFrame();
    void frameChanged();

    AppModel& model_;
    QUndoStack* undoStack_;
    QAction* undoAction_;
    LibraryView* view_;
    QTimer* saveTimer_;
    bool restored_ = false;
};

}  // namespace quillark::ui
