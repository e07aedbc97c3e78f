#pragma once

class QWidget;

namespace quillark {
class AppModel;
}

namespace quillark::ui {

// Tells the model whenever `window`, a window that pastes, is shown or
// hidden, for as long as the window lives.
void watchPasteWindow(QWidget& window, AppModel& model);

}  // namespace quillark::ui
