#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace quillark::bench {

// Runs the event loop, so that requests other X clients make of this process
// are answered meanwhile, until `done` holds or `limitMs` passes; true when
// done.
inline bool runUntil(const std::function<bool()>& done, qint64 limitMs = 30'000, int roundMs = 1) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QEventLoop round;
        QTimer::singleShot(roundMs, &round, &QEventLoop::quit);
        round.exec();
    }
    return true;
}

// One session of an X11 bench, made at first use, or nothing without a
// display (the bench then skips itself).
template <typename Session>
Session* displaySession() {
    static std::unique_ptr<Session> session =
        std::getenv("DISPLAY") == nullptr ? nullptr : std::make_unique<Session>();
    return session.get();
}

// A memory figure of a process ("self" or a pid) in MiB, by its name in
// /proc/<process>/status ("VmRSS:").
inline double statusMegabytes(const std::string& field, const std::string& process) {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stod(line.substr(field.size())) / 1024.0;
        }
    }
    return 0;
}

// The resident memory of a process ("self" or a pid) in MiB.
inline double residentMegabytes(const std::string& process = "self") {
    return statusMegabytes("VmRSS:", process);
}

// The most resident memory the process ever had, in MiB.
inline double peakResidentMegabytes(const std::string& process = "self") {
    return statusMegabytes("VmHWM:", process);
}

}  // namespace quillark::bench
