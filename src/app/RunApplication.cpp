#include "app/RunApplication.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/Application.h"
#include "platform/linux/system/StderrLog.h"

namespace quillark {
namespace {

// Qt ends a program it can't connect to an X server for with abort(), a core
// dump and the advice to reinstall it; this says what is missing instead.
bool displayReachable() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached) {
        const char* display = std::getenv("DISPLAY");
        StderrLog log;
        Logger(log, LogCategory::app)
            .error(
                "Can't connect to the X server \"%{public}s\": Quillark runs in an X11 "
                "session only",
                {std::string(display != nullptr ? display : "")});
    }
    return reached;
}

}  // namespace

int runApplication(int argc, char** argv, const std::function<void(Application&)>& launched) {
    // X11 only: in a Wayland session it runs through XWayland.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!displayReachable()) {
        return 1;
    }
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
    return application.exitStatus(QApplication::exec());
}

}  // namespace quillark
