// A clipboard owner that offers exactly the formats it is given, as GTK
// programs and browsers do, with nothing added: unlike a Qt program, no
// STRING or TEXT derived from its text and no link form of its URI list.
//   x11_raw_owner TYPE FILE [TYPE FILE]...
// Prints "ready" once it owns the clipboard; runs until killed. Formats are
// sent in one piece, so keep them small.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "XcbOwner.h"
#include "platform/linux/XcbSelectionNotify.h"

namespace {

using quillark::test::atom;
using quillark::test::XcbReply;

struct Format {
    xcb_atom_t target;
    std::string bytes;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: x11_raw_owner TYPE FILE [TYPE FILE]...\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_atom_t targets = atom(c, "TARGETS");
    std::vector<Format> formats;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i + 1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
            return 2;
        }
        formats.push_back({atom(c, argv[i]),
                           {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    std::vector<xcb_atom_t> offered = {targets};
    for (const auto& format : formats) {
        offered.push_back(format.target);
    }
    if (!quillark::test::takeClipboard(c)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const XcbReply<xcb_generic_event_t> hold(event);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
        if (request->target == targets) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()),
                                offered.data());
        } else {
            property = XCB_NONE;
            for (const auto& format : formats) {
                if (format.target == request->target) {
                    property = request->property == XCB_NONE ? request->target : request->property;
                    xcb_change_property(
                        c, XCB_PROP_MODE_REPLACE, request->requestor, property, format.target, 8,
                        static_cast<std::uint32_t>(format.bytes.size()), format.bytes.data());
                }
            }
        }
        quillark::notifySelectionRequestor(c, *request, property);
    }
    return 0;
}
