#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fstream>
#include <functional>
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

// The resident memory of a process ("self" or a pid) in MiB.
inline double residentMegabytes(const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

}  // namespace quillark::bench
