/*
 * Runs the reader's own thread, which connects to the X server, starts a session and runs its
 * loop. When a connection fails or breaks, the thread connects again after delays that grow. Other
 * threads reach it only through atomic flags and an eventfd, whose writes wake the thread's poll.
 * The destructor sets stopping_, wakes the thread and joins it. A server without XFixes ends the
 * thread after one error.
 */
#include "platform/linux/clipboard/X11ClipboardReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>

#include "platform/linux/clipboard/X11ClipboardReaderSession.h"

namespace quillark {

const std::vector<std::vector<std::string>>& X11ClipboardReader::wanted() {
    static const std::vector<std::vector<std::string>> groups = {
        {"text/uri-list"},
        {"x-special/gnome-copied-files"},
        {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"},
        {"text/rtf", "application/rtf"},
        {"text/html"},
        {"image/png"},
        {"image/tiff"},
        {"text/x-moz-url"},
    };
    return groups;
}

X11ClipboardReader::X11ClipboardReader(Handler onResult, std::function<void(std::string)> onError,
                                       Limits limits, OwnClient ownClient)
    : onResult_(std::move(onResult)),
      onError_(std::move(onError)),
      limits_(limits),
      ownClient_(ownClient) {
    // Set before the thread starts, since run reads it. When eventfd fails it stays -1, and wake
    // and pause then do nothing with it.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

void X11ClipboardReader::wake() {
    // Each write adds one to the eventfd's counter, so several wakes before a read merge into a
    // single wake.
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

void X11ClipboardReader::readEverything() {
    snapshotWanted_ = true;
    wake();
}

void X11ClipboardReader::finishSnapshotNow() {
    snapshotHurried_ = true;
    wake();
}

X11ClipboardReader::~X11ClipboardReader() {
    // Set before the wake, so that the woken thread sees it and leaves its loop before the join
    // waits on it.
    stopping_ = true;
    wake();
    thread_.join();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

bool X11ClipboardReader::pause(std::chrono::milliseconds delay) {
    pollfd wake{wakeFd_, POLLIN, 0};
    if (::poll(&wake, 1, static_cast<int>(delay.count())) > 0 && (wake.revents & POLLIN) != 0) {
        // Taken, or every later pause would end at once and the retries spin.
        std::uint64_t wakes = 0;
        [[maybe_unused]] const auto taken = ::read(wakeFd_, &wakes, sizeof wakes);
    }
    return !stopping_.load();
}

void X11ClipboardReader::run() {
    // Each failure in a row waits longer before the next try, up to a limit.
    constexpr std::chrono::milliseconds firstRetry{250};
    constexpr std::chrono::milliseconds lastRetry{8000};
    // Doubles after each failure: 250, 500, 1000, 2000, 4000 and 8000 ms, then it stays at 8000.
    std::chrono::milliseconds retry = firstRetry;
    bool failed = false;
    // Says why once per run of failures; false when the reader stops.
    const auto waitToRetry = [&](const std::string& why) {
        if (!failed) {
            onError_(why);
        }
        failed = true;
        // A snapshot asked for meanwhile must not wait for the server.
        Session::answerWithoutConnection(*this);
        const bool goOn = pause(retry);
        retry = std::min(retry * 2, lastRetry);
        return goOn;
    };
    while (!stopping_.load()) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            // A connection with an error must still be freed.
            xcb_disconnect(connection);
            if (!waitToRetry("no connection to the X server")) {
                return;
            }
            continue;
        }
        Session session(*this, connection);
        std::string error;
        if (!session.start(error)) {
            // A session that fails to start on a connection that still works lacks XFixes.
            if (!session.broken()) {
                onError_(error);
                return;  // the server lacks what is needed: no retry helps
            }
            if (!waitToRetry(error)) {
                return;
            }
            continue;
        }
        // A working start resets the delay and lets the next failure be reported again.
        retry = firstRetry;
        failed = false;
        session.loop();
        if (stopping_.load()) {
            return;
        }
        session.abandon();
        onError_("the connection to the X server broke; connecting again");
        // The break was just reported, so a failed reconnect after it is not reported twice.
        failed = true;
    }
}

}  // namespace quillark
