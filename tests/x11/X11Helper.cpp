// A second X11 program for the capture tests, so that the clipboard and the
// keyboard are exercised between two processes as they are on a desktop.
//
//   x11_helper own TYPE FILE [TYPE FILE]...  takes the clipboard with those formats
//                                             (application/x-qt-image: a picture
//                                             from that file, as Qt copies one)
//   x11_helper target                         shows a focused line edit and prints
//                                             "text:<contents>" whenever it changes and
//                                             "key:<keys>" for each key pressed with
//                                             its modifiers (e.g. "key:Ctrl+V")
// Each prints "ready" once it is set up, then runs until it is killed. Its
// windows' WM_CLASS class is "quillark-test-helper", or $HELPER_WM_CLASS when set.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int own(QApplication& app, int argc, char** argv) {
    auto* mime = new QMimeData;
    for (int i = 2; i + 1 < argc; i += 2) {
        QFile file(QString::fromLocal8Bit(argv[i + 1]));
        if (!file.open(QIODevice::ReadOnly)) {
            say("cannot read " + QByteArray(argv[i + 1]));
            return 2;
        }
        const QString type = QString::fromLocal8Bit(argv[i]);
        if (type == "application/x-qt-image") {
            // As a Qt program copies a picture: Qt offers it in every image
            // format it can write.
            mime->setImageData(QImage::fromData(file.readAll()));
        } else {
            mime->setData(type, file.readAll());
        }
    }
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    say("ready");
    return app.exec();
}

// Reports every key but a lone modifier, so a test sees a keystroke that typed nothing.
class KeyReporter final : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Control:
                case Qt::Key_Alt:
                case Qt::Key_Shift:
                case Qt::Key_Meta:
                    break;
                default:
                    say("key:" + QKeySequence(key->keyCombination()).toString().toUtf8());
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

int target(QApplication& app) {
    QLineEdit edit;
    KeyReporter keys;
    edit.installEventFilter(&keys);
    edit.setWindowTitle("quillark paste target");
    edit.resize(400, 40);
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [](const QString& text) { say("text:" + text.toUtf8()); });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // Ready once the window manager has made it the active window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (edit.isActiveWindow() && edit.hasFocus()) {
            poll.stop();
            say("ready " + QByteArray::number(static_cast<qulonglong>(edit.winId())));
        }
    });
    poll.start(20);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt takes the window class from the application name when it makes the first window.
    QApplication::setApplicationName(
        qEnvironmentVariable("HELPER_WM_CLASS", QStringLiteral("quillark-test-helper")));
    if (argc >= 4 && std::strcmp(argv[1], "own") == 0) {
        return own(app, argc, argv);
    }
    if (argc == 2 && std::strcmp(argv[1], "target") == 0) {
        return target(app);
    }
    std::fputs("usage: x11_helper own TYPE FILE... | target\n", stderr);
    return 64;
}
