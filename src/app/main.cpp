#include <QApplication>
#include <QTimer>
#include <span>
#include <vector>

#include "app/Application.h"
#include "app/Role.h"
#include "app/TrayIcon.h"
#include "platform/linux/QtImageCodec.h"
#include "platform/linux/StderrLog.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "semantic/IndexHelperProcess.h"

namespace {

// The index helper role: no interface and no display, only the request loop.
int runIndexHelper(const std::vector<std::string>& paths) {
    quillark::StderrLog log;
    quillark::TesseractTextRecognizer recognizer;
    const quillark::QtImageCodec codec;
    return quillark::IndexHelperProcess::runHelper(
        paths, recognizer, quillark::IndexHelperProcess::defaultImageEmbedderFactory(log), &codec);
}

// The tray application. X11 only: in a Wayland session it runs through XWayland.
int runApplication(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillark");
    QApplication::setDesktopFileName("com.orvek.Quillark");
    QApplication::setWindowIcon(quillark::TrayIcon::applicationIcon());
    // Closing the library or settings window must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    quillark::Application application;
    QTimer::singleShot(0, [&application] { application.launch(); });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    const quillark::Role role = quillark::chooseRole(std::span<char* const>(argv, argc));
    if (role.kind == quillark::Role::Kind::indexHelper) {
        return runIndexHelper(role.helperArguments);
    }
    return runApplication(argc, argv);
}
