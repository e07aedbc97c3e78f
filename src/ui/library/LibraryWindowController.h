#pragma once

#include <memory>

#include "model/AppModel.h"
#include "ui/library/LibraryServices.h"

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
    explicit LibraryWindowController(AppModel& model, LibraryServices services = {});
    ~LibraryWindowController();

    AppModel& model() const { return model_; }
    // Absent until the first `show`.
    LibraryWindow* window() const { return window_.get(); }
    // Shows the window (built first if needed) in front, and activates it.
    void show();

  private:
    AppModel& model_;
    LibraryServices services_;
    std::unique_ptr<LibraryWindow> window_;
};

}  // namespace quillark::ui
