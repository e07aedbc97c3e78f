#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>

namespace quillark {
class AppModel;
}

namespace quillark::ui {

class QuickPanel;
class QuickSearchView;

// Owns the quick panel: creates it on first use, gives it a fresh search view
// on every show and places it on the screen under the mouse pointer.
class QuickPanelController : public QObject {
    Q_OBJECT

  public:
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
    void place();

    AppModel& model_;
    std::unique_ptr<QuickPanel> panel_;
    std::function<QPoint()> cursor_;
};

}  // namespace quillark::ui
