// A requestor that asks for a selection with MULTIPLE, well formed or not, as
// any local program may:
//   x11_selection_requestor SELECTION KIND COUNT
// KIND says what the MULTIPLE property holds:
//   odd      seven 32-bit TARGETS atoms (half a pair too many)
//   bytes    a whole pair, as 8-bit data
//   unset    nothing: the property is never written
//   none     no property named at all
//   valid    the pairs (UTF8_STRING, A) (TARGETS, B) (application/x-none, C)
//   many     1,024 pairs (UTF8_STRING, A), the text a thousand times over;
//            the last answer's count of pairs given too: "pairs=N"
// It sends COUNT such requests, each after the answer to the one before, and
// prints "refused=N answered=N timeouts=N"; for valid, the last answer too:
// "A=<bytes of A>" ("A=none" when that pair was refused) and "C=none" when
// that pair was refused.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "XcbOwner.h"

namespace {

using quillark::test::atom;
using quillark::test::XcbReply;
using Clock = std::chrono::steady_clock;

// The next SelectionNotify for `window`, or nothing within five seconds.
XcbReply<xcb_selection_notify_event_t> awaitNotify(xcb_connection_t* c, xcb_window_t window) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
                reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == window) {
                return XcbReply<xcb_selection_notify_event_t>(
                    reinterpret_cast<xcb_selection_notify_event_t*>(event));
            }
            std::free(event);
            continue;
        }
        if (xcb_connection_has_error(c) != 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

std::vector<std::uint32_t> readWords(xcb_connection_t* c, xcb_window_t window,
                                     xcb_atom_t property) {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr));
    std::vector<std::uint32_t> words;
    if (reply && reply->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        words.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return words;
}

std::string readBytes(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr));
    if (!reply) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: x11_selection_requestor SELECTION KIND COUNT\n");
        return 2;
    }
    const std::string kind = argv[2];
    const int count = std::atoi(argv[3]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = atom(c, argv[1]);
    const xcb_atom_t multiple = atom(c, "MULTIPLE");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t pairType = atom(c, "ATOM_PAIR");
    const xcb_atom_t list = atom(c, "QUILLARK_MULTIPLE");
    const xcb_atom_t a = atom(c, "QUILLARK_A");
    const xcb_atom_t b = atom(c, "QUILLARK_B");
    const xcb_atom_t pc = atom(c, "QUILLARK_C");
    const std::vector<std::uint32_t> valid = {atom(c, "UTF8_STRING"),        a, targets, b,
                                              atom(c, "application/x-none"), pc};

    int refused = 0;
    int answered = 0;
    int timeouts = 0;
    std::string last;
    for (int i = 0; i < count; ++i) {
        xcb_delete_property(c, window, list);
        xcb_atom_t property = list;
        if (kind == "odd") {
            const std::vector<std::uint32_t> atoms(7, targets);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, list, pairType, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.data());
        } else if (kind == "bytes") {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, list, pairType, 8, 8,
                                valid.data());
        } else if (kind == "none") {
            property = XCB_NONE;
        } else if (kind == "many") {
            std::vector<std::uint32_t> pairs;
            for (int pair = 0; pair < 1024; ++pair) {
                pairs.insert(pairs.end(), {valid[0], a});
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, list, pairType, 32,
                                static_cast<std::uint32_t>(pairs.size()), pairs.data());
        } else if (kind == "valid") {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, list, pairType, 32,
                                static_cast<std::uint32_t>(valid.size()), valid.data());
        }
        xcb_convert_selection(c, window, selection, multiple, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        const auto notify = awaitNotify(c, window);
        if (!notify) {
            ++timeouts;
            break;  // an owner that no longer answers answers none of the rest
        }
        if (notify->property == XCB_NONE) {
            ++refused;
            continue;
        }
        ++answered;
        if (kind == "many") {
            const auto pairs = readWords(c, window, list);
            int given = 0;
            for (std::size_t pair = 1; pair < pairs.size(); pair += 2) {
                given += pairs[pair] != XCB_NONE ? 1 : 0;
            }
            last = "pairs=" + std::to_string(given);
        }
        if (kind == "valid") {
            const auto pairs = readWords(c, window, list);
            const bool refusedA = pairs.size() == 6 && pairs[1] == XCB_NONE;
            last = "A=" + (refusedA ? std::string("none") : readBytes(c, window, a));
            if (pairs.size() == 6 && pairs[5] == XCB_NONE) {
                last += "\nC=none";
            }
        }
    }
    std::printf("refused=%d answered=%d timeouts=%d\n", refused, answered, timeouts);
    if (!last.empty()) {
        std::printf("%s\n", last.c_str());
    }
    std::fflush(stdout);
    xcb_disconnect(c);
    return 0;
}
