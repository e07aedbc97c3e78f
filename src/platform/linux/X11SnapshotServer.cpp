#include "platform/linux/X11SnapshotServer.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/linux/XcbSelectionNotify.h"

namespace quillark {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

X11SnapshotServer::X11SnapshotServer(xcb_connection_t* connection,
                                     X11ClipboardReader::OwnClient ownClient)
    : c_(connection), ownClient_(ownClient) {
    const auto atoms =
        intern({"CLIPBOARD", "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "TEXT"});
    clipboard_ = atoms[0];
    targets_ = atoms[1];
    qtOwn_ = {atoms[2], atoms[3], atoms[4]};
    text_ = atoms[5];
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SnapshotServer::~X11SnapshotServer() {
    if (auto* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(this);
    }
}

std::vector<xcb_atom_t> X11SnapshotServer::intern(const std::vector<std::string>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const auto& name : names) {
        cookies.push_back(
            xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()));
    }
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    for (const auto cookie : cookies) {
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
            xcb_intern_atom_reply(c_, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : XCB_NONE);
    }
    return atoms;
}

void X11SnapshotServer::serve(const std::vector<PasteboardEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.push_back(entry.type);
    }
    const auto atoms = intern(names);
    formats_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (atoms[i] != XCB_NONE) {
            formats_.push_back({atoms[i], entries[i].bytes});
        }
    }
    serving_ = true;
}

void X11SnapshotServer::stop() {
    serving_ = false;
    formats_.clear();
}

bool X11SnapshotServer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!serving_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
        return false;
    }
    const auto& request = *static_cast<const xcb_selection_request_event_t*>(message);
    if (request.selection != clipboard_ || !ownClient_.owns(request.owner)) {
        return false;
    }
    return answer(request);
}

bool X11SnapshotServer::answer(const xcb_selection_request_event_t& request) {
    if (std::find(qtOwn_.begin(), qtOwn_.end(), request.target) != qtOwn_.end()) {
        return false;
    }
    // Clients older than ICCCM 2 name no property: the target stands in.
    const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
    if (request.target == targets_) {
        std::vector<xcb_atom_t> offered;
        for (const auto& format : formats_) {
            offered.push_back(format.target);
        }
        offered.push_back(targets_);
        offered.insert(offered.end(), qtOwn_.begin(), qtOwn_.end());
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, static_cast<std::uint32_t>(offered.size()), offered.data());
        notifySelectionRequestor(c_, request, property);
        return true;
    }
    const auto format = std::find_if(formats_.begin(), formats_.end(),
                                     [&](const Format& f) { return f.target == request.target; });
    if (format == formats_.end()) {
        notifySelectionRequestor(c_, request,
                                 XCB_NONE);  // not offered: refused, whatever Qt could make of it
        return true;
    }
    // TEXT asks for text in a type of the owner's choosing, which the
    // snapshot does not keep: Qt answers it as Latin-1 STRING.
    if (format->target == text_ || format->bytes.size() > maxDirectBytes) {
        return false;
    }
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, format->target, 8,
                        static_cast<std::uint32_t>(format->bytes.size()), format->bytes.data());
    notifySelectionRequestor(c_, request, property);
    return true;
}

}  // namespace quillark
