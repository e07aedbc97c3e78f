#pragma once

#include <QObject>
#include <QPoint>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/Executor.h"

namespace quillark {
class AppModel;
}

namespace quillark::ui {

class QuickPanel;
class QuickSearchView;

// Owns the quick panel: creates the window at once, and a fresh search view
// with its first list fetched ahead of every show, then places it on the
// screen under the mouse pointer.
class QuickPanelController : public QObject {
    Q_OBJECT

  public:
    // How long after launch the application makes the controller, so that
    // even the first hotkey finds the panel built.
    static constexpr std::chrono::milliseconds kBuildAfterLaunch{1000};
    // How long after a close the next view is made: out of the way of a
    // paste the close started.
    static constexpr std::chrono::milliseconds kNextViewDelay{500};

    explicit QuickPanelController(AppModel& model, QObject* parent = nullptr);
    ~QuickPanelController() override;

    // The panel, created on first use and kept for the life of the controller.
    QuickPanel& panel();
    // Shows the panel with empty search state, focused, on the pointer's screen.
    void show();
    // Hides the panel (the close action of each search view).
    void closePanel();
    QuickSearchView* view() const;

    // Where the pointer is (QCursor by default).
    void setCursorSource(std::function<QPoint()> cursor) { cursor_ = std::move(cursor); }

  private:
    // Makes the view the next show uses, unless the current one was never shown.
    void prepareView();
    void panelVisibilityChanged(bool visible);
    void place();

    AppModel& model_;
    std::unique_ptr<QuickPanel> panel_;
    std::function<QPoint()> cursor_;
    ScheduledJob nextView_;
};

}  // namespace quillark::ui
