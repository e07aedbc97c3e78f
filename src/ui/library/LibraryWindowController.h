#pragma once

#include <memory>

#include "app/model/AppModel.h"

namespace quillark {
class ApplicationCatalog;
}

namespace quillark::ui {

class LibraryWindow;

// Owns the library window: built on the first `show` and kept for the life of
// the controller, so closing and showing it again finds the same sections,
// search and selection.
class LibraryWindowController {
  public:
    // `catalog` names the source applications' icons; none shows generic ones.
    explicit LibraryWindowController(AppModel& model, const ApplicationCatalog* catalog = nullptr);
    ~LibraryWindowController();

    AppModel& model() const { return model_; }
    // Absent until the first `show`.
    LibraryWindow* window() const { return window_.get(); }
    // Shows the window (built first if needed) in front, and activates it.
    void show();

  private:
    AppModel& model_;
    const ApplicationCatalog* catalog_;
    std::unique_ptr<LibraryWindow> window_;
};

}  // namespace quillark::ui
