#include "ui/library/LibraryWindowController.h"

#include "ui/common/PasteWindowWatch.h"
#include "ui/library/LibraryWindow.h"

namespace quillark::ui {

LibraryWindowController::LibraryWindowController(AppModel& model, LibraryServices services)
    : model_(model), services_(services) {}

LibraryWindowController::~LibraryWindowController() = default;

void LibraryWindowController::show() {
    if (!window_) {
        window_ = std::make_unique<LibraryWindow>(model_, services_);
        watchPasteWindow(*window_, model_);
    }
    if (window_->isMinimized()) {
        window_->showNormal();
    } else {
        window_->show();
    }
    window_->raise();
    window_->activateWindow();
}

}  // namespace quillark::ui
