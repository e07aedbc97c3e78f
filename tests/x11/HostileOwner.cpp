// A clipboard owner that misbehaves, as a broken or hostile program might:
//   silent  takes the clipboard and never answers a request;
//   lister  lists twenty formats and never sends any of them;
//   slow MS TEXT  offers TEXT as UTF8_STRING, lists it at once and sends it
//           MS milliseconds after it is asked for (printing "asked" then),
//           also once another program has taken the clipboard.
// Prints "ready" once it owns the clipboard; runs until killed.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XcbOwner.h"
#include "platform/linux/clipboard/XcbSelectionNotify.h"

using quillark::test::atom;
using quillark::test::XcbReply;

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "silent" && mode != "lister" && mode != "slow") || (mode == "slow" && argc < 4)) {
        std::fprintf(stderr, "usage: hostile_owner silent|lister|slow MS TEXT\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    std::vector<xcb_atom_t> offered = {targets};
    if (mode == "slow") {
        offered.push_back(utf8);
    } else {
        for (const char* name :
             {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING", "text/uri-list",
              "text/rtf", "image/png", "image/tiff", "text/x-moz-url", "text/html"}) {
            offered.push_back(atom(c, name));
        }
        for (int i = static_cast<int>(offered.size()); i <= 20; ++i) {
            offered.push_back(atom(c, "application/x-hostile-" + std::to_string(i)));
        }
    }
    if (!quillark::test::takeClipboard(c)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const XcbReply<xcb_generic_event_t> hold(event);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST || mode == "silent") {
            continue;
        }
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (request->target == targets) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()),
                                offered.data());
        } else if (mode == "slow" && request->target == utf8) {
            std::printf("asked\n");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
            const std::string text = argv[3];
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                utf8, 8, static_cast<std::uint32_t>(text.size()), text.data());
        } else {
            continue;  // promised, never sent
        }
        quillark::notifySelectionRequestor(c, *request, request->property);
    }
    return 0;
}
