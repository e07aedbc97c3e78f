#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Pasteboard.h"
#include "support/TempDir.h"

namespace quillark::test {

// Generous: these tests share the machine with the rest of the suite.
inline constexpr std::chrono::milliseconds kX11Timeout{30000};

// Runs the event loop (so that this process keeps answering clipboard
// requests) until `done` holds or the timeout passes. Returns whether it held.
// Each round waits for events for a moment instead of spinning: a spinning
// test takes the processor from the very programs it is waiting for.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = kX11Timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QEventLoop round;
        QTimer::singleShot(10, &round, &QEventLoop::quit);
        round.exec();
    }
    return true;
}

// Where the X server, and so xdotool, has the point Qt places at `global`:
// Qt counts in the device-independent pixels of a scaled screen, the server
// in device pixels. The test sessions have one screen.
inline QPoint serverPoint(const QPoint& global) {
    return (QPointF(global) * qApp->devicePixelRatio()).toPoint();
}

// What `pasteboard` holds, once the owner has given every format; the
// event loop runs meanwhile. Nothing when it never arrives.
inline std::optional<PasteboardSnapshot> snapshotOf(Pasteboard& pasteboard) {
    auto taken = std::make_shared<std::optional<PasteboardSnapshot>>();
    pasteboard.snapshot([taken](PasteboardSnapshot snapshot) { *taken = std::move(snapshot); });
    waitUntil([&] { return taken->has_value(); });
    return *taken;
}

// A child process whose output lines are collected while the event loop runs.
class Child {
  public:
    // `environment`: the process's own when empty; `channels`: merged to
    // collect the error output (the application's log) too.
    Child(const QString& program, const QStringList& arguments, const QByteArray& input = {},
          bool closeInput = true, const QProcessEnvironment& environment = {},
          QProcess::ProcessChannelMode channels = QProcess::SeparateChannels) {
        process_.setProcessChannelMode(channels);
        if (!environment.isEmpty()) {
            process_.setProcessEnvironment(environment);
        }
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { output_ += process_.readAllStandardOutput(); });
        process_.start(program, arguments);
        process_.waitForStarted(static_cast<int>(kX11Timeout.count()));
        if (!input.isEmpty()) {
            process_.write(input);
        }
        if (closeInput) {
            process_.closeWriteChannel();
        }
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    qint64 pid() const { return process_.processId(); }
    // To the input of a child started with its input left open.
    void write(const QByteArray& bytes) {
        process_.write(bytes);
        process_.waitForBytesWritten(static_cast<int>(kX11Timeout.count()));
    }
    const QByteArray& output() const { return output_; }
    bool hasLine(const QByteArray& line) const { return output_.split('\n').contains(line); }
    bool hasLineStartingWith(const QByteArray& prefix) const {
        for (const auto& line : output_.split('\n')) {
            if (line.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    // Whether it ended by itself rather than by a signal.
    bool exitedNormally() const { return process_.exitStatus() == QProcess::NormalExit; }
    // Stops the process and reaps it.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(static_cast<int>(kX11Timeout.count()));
        }
    }

  private:
    QProcess process_;
    QByteArray output_;
};

// Starts `program` (a clipboard owner of the tests) with `options`, then each
// format's name and a file in `dir` holding its bytes; waits until it says
// it is "ready".
inline std::unique_ptr<Child> startOwner(
    const QString& program, const std::filesystem::path& dir,
    const std::vector<std::pair<std::string, std::string>>& formats, QStringList options = {}) {
    static int files = 0;
    for (const auto& [type, bytes] : formats) {
        const auto file = dir / ("format" + std::to_string(++files));
        std::ofstream(file, std::ios::binary) << bytes;
        options << QString::fromStdString(type) << QString::fromStdString(file.string());
    }
    auto owner = std::make_unique<Child>(program, options, QByteArray(), false);
    EXPECT_TRUE(waitUntil([&] { return owner->hasLine("ready"); }));
    return owner;
}

// Runs a short command to its end while the event loop runs; its output.
inline QByteArray runToEnd(const QString& program, const QStringList& arguments) {
    Child child(program, arguments);
    waitUntil([&] { return child.finished(); });
    return child.output();
}

// What xclip is given for `type` of `selection` ("clipboard", "primary").
inline QByteArray selectionAs(const QString& selection, const QString& type) {
    return runToEnd("xclip", {"-o", "-selection", selection, "-t", type});
}

// Keeps one QApplication (on the session's X display) for the whole test program.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quillark_x11_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

// Private data, settings and runtime folders for the test program and the
// instances it starts, set before anything reads them.
class XdgEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const auto folder = root_.path() / name;
            std::filesystem::create_directory(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
    }

  private:
    TempDir root_;
};

}  // namespace quillark::test
