#include "ui/common/PasteWindowWatch.h"

#include <QObject>
#include <QWidget>
#include <QWindow>

#include "model/AppModel.h"

namespace quillark::ui {

void watchPasteWindow(QWidget& window, AppModel& model) {
    window.winId();  // the native window, whose visibility is watched
    QWindow* native = window.windowHandle();
    if (native == nullptr) {
        return;
    }
    if (native->isVisible()) {
        model.pasteWindowShown(true);
    }
    QObject::connect(native, &QWindow::visibleChanged, &model,
                     [&model](bool shown) { model.pasteWindowShown(shown); });
}

}  // namespace quillark::ui
