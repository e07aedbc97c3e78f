#include "platform/linux/X11ClipboardReader.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/linux/X11ClipboardReaderSession.h"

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
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

void X11ClipboardReader::readEverything() {
    snapshotWanted_ = true;
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

X11ClipboardReader::~X11ClipboardReader() {
    stopping_ = true;
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
    thread_.join();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
}

void X11ClipboardReader::run() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        onError_("no connection to the X server");
        return;
    }
    Session session(*this, connection);
    std::string error;
    if (!session.start(error)) {
        onError_(error);
        return;
    }
    session.loop();
}

}  // namespace quillark
