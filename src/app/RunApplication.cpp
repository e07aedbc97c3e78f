#include "app/RunApplication.h"

#include <QApplication>
#include <QTimer>

#include "app/Application.h"

namespace quillark {

int runApplication(int argc, char** argv, const std::function<void(Application&)>& launched) {
    // X11 only: in a Wayland session it runs through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillark");
    QApplication::setDesktopFileName("com.orvek.Quillark");
    // Closing the library or settings window must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    Application application;
    QTimer::singleShot(0, [&application, &launched] {
        application.launch();
        if (launched) {
            launched(application);
        }
    });
    return QApplication::exec();
}

}  // namespace quillark
