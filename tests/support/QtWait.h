#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>
#include <thread>

namespace quillark::test {

// Runs the Qt event loop until `pred` holds (what worker threads post back
// arrives through it), up to a generous bound; false when it never held.
template <typename Pred>
bool waitQt(Pred pred, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    QDeadlineTimer deadline(bound);
    while (!pred()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace quillark::test
