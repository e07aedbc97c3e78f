// A clipboard owner that offers exactly the formats it is given, as GTK
// programs and browsers do, with nothing added: unlike a Qt program, no
// STRING or TEXT derived from its text and no link form of its URI list.
//   x11_raw_owner [--delay TYPE MS]... [--typed TYPE REPLY BITS]...
//                 [--give-up-after TYPE] TYPE FILE...
// Its window's WM_CLASS names are $RAW_OWNER_WM_CLASS when that is set.
// With $RAW_OWNER_TOPLEVEL_CLASS set it also shows a toplevel window of that
// class, as toolkits own the clipboard with a hidden window without names
// beside the windows the user sees: made on the same connection, or with
// $RAW_OWNER_TOPLEVEL_APART set on a second one that tells the process id
// (_NET_WM_PID). It then prints "shown" once that window is mapped and takes
// the clipboard only after a line on its input. With $RAW_OWNER_FORK set it
// forks once connected and its first process ends, as xclip does: the child
// takes the clipboard once that process is gone (reaped), prints nothing, and
// ends when another program takes the clipboard.
// Prints "ready" once it owns the clipboard; runs until killed. Formats are
// sent in one piece, so keep them small. A format given a delay is sent MS
// milliseconds after it is asked for, as a busy program answers (and as X
// owners do, one request at a time); "asked TYPE WINDOW" is printed when it
// is asked for, WINDOW being the asking client's window id. TARGETS takes a
// delay too: with a long one the owner answers nothing, as a hung program. A format given a
// reply type is sent typed REPLY in units of BITS (8 or 32, the file holding
// 32-bit units in the machine's order) rather than typed with its own name
// in bytes, as owners send TEXT, COMPOUND_TEXT or a list of atoms. Given
// --give-up-after TYPE, it sets the clipboard's owner to None once it has
// sent TYPE, as a password manager clears its secret, prints "gave up" and
// keeps running.
#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XcbOwner.h"
#include "platform/linux/clipboard/XcbSelectionNotify.h"

namespace {

using quillark::test::atom;
using quillark::test::XcbReply;

struct Format {
    std::string name;
    xcb_atom_t target;
    std::string bytes;
    int delayMs = -1;
    xcb_atom_t type = XCB_NONE;
    std::uint8_t bits = 8;
};

struct Typed {
    std::string type;
    std::uint8_t bits = 8;
};

// Maps a toplevel of class `wmClass` and waits until the window manager shows it.
void showToplevel(xcb_connection_t* c, const std::string& wmClass, bool tellPid) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    const std::string names = wmClass + '\0' + wmClass + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(names.size()), names.data());
    if (tellPid) {
        const auto pid = static_cast<std::uint32_t>(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    xcb_map_window(c, window);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const XcbReply<xcb_generic_event_t> hold(event);
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, int> delays;
    std::map<std::string, Typed> typed;
    std::string giveUpAfter;
    int first = 1;
    for (;;) {
        if (first + 1 < argc && std::strcmp(argv[first], "--give-up-after") == 0) {
            giveUpAfter = argv[first + 1];
            first += 2;
        } else if (first + 2 < argc && std::strcmp(argv[first], "--delay") == 0) {
            delays[argv[first + 1]] = std::atoi(argv[first + 2]);
            first += 3;
        } else if (first + 3 < argc && std::strcmp(argv[first], "--typed") == 0) {
            typed[argv[first + 1]] = {argv[first + 2],
                                      static_cast<std::uint8_t>(std::atoi(argv[first + 3]))};
            first += 4;
        } else {
            break;
        }
    }
    if (argc - first < 2 || (argc - first) % 2 != 0) {
        std::fprintf(stderr,
                     "usage: x11_raw_owner [--delay TYPE MS]... [--typed TYPE REPLY BITS]... "
                     "[--give-up-after TYPE] TYPE FILE...\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    const xcb_atom_t targets = atom(c, "TARGETS");
    std::vector<Format> formats;
    for (int i = first; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i + 1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
            return 2;
        }
        const auto delay = delays.find(argv[i]);
        const auto reply = typed.find(argv[i]);
        const xcb_atom_t target = atom(c, argv[i]);
        formats.push_back({argv[i],
                           target,
                           {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
                           delay == delays.end() ? -1 : delay->second,
                           reply == typed.end() ? target : atom(c, reply->second.type),
                           reply == typed.end() ? std::uint8_t{8} : reply->second.bits});
    }
    const auto targetsDelay = delays.find("TARGETS");
    const int targetsDelayMs = targetsDelay == delays.end() ? -1 : targetsDelay->second;
    std::vector<xcb_atom_t> offered = {targets};
    for (const auto& format : formats) {
        offered.push_back(format.target);
    }
    const char* toplevelClass = std::getenv("RAW_OWNER_TOPLEVEL_CLASS");
    xcb_connection_t* apart = nullptr;
    if (toplevelClass != nullptr) {
        if (std::getenv("RAW_OWNER_TOPLEVEL_APART") != nullptr) {
            apart = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(apart) != 0) {
                return 1;
            }
        }
        showToplevel(apart != nullptr ? apart : c, toplevelClass, apart != nullptr);
        std::printf("shown\n");
        std::fflush(stdout);
        for (char ch = 0; ::read(STDIN_FILENO, &ch, 1) == 1 && ch != '\n';) {
        }
    }
    const bool forks = std::getenv("RAW_OWNER_FORK") != nullptr;
    if (forks) {
        const pid_t parent = ::getpid();
        if (::fork() != 0) {
            ::_exit(0);
        }
        for (int i = 0; i < 10000 && ::kill(parent, 0) == 0; ++i) {
            ::usleep(1000);
        }
    }
    const char* wmClass = std::getenv("RAW_OWNER_WM_CLASS");
    if (!quillark::test::takeClipboard(c, wmClass == nullptr ? "" : wmClass)) {
        return 1;
    }
    if (!forks) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const XcbReply<xcb_generic_event_t> hold(event);
        if (forks && (event->response_type & 0x7F) == XCB_SELECTION_CLEAR) {
            return 0;
        }
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
        xcb_atom_t property = request->property == XCB_NONE ? request->target : request->property;
        if (request->target == targets) {
            if (targetsDelayMs >= 0) {
                std::printf("asked TARGETS %u\n", request->requestor);
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(targetsDelayMs));
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(offered.size()),
                                offered.data());
        } else {
            property = XCB_NONE;
            for (const auto& format : formats) {
                if (format.target != request->target) {
                    continue;
                }
                if (format.delayMs >= 0) {
                    std::printf("asked %s %u\n", format.name.c_str(), request->requestor);
                    std::fflush(stdout);
                    std::this_thread::sleep_for(std::chrono::milliseconds(format.delayMs));
                }
                property = request->property == XCB_NONE ? request->target : request->property;
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, request->requestor, property, format.type,
                    format.bits, static_cast<std::uint32_t>(format.bytes.size() * 8 / format.bits),
                    format.bytes.data());
            }
        }
        quillark::notifySelectionRequestor(c, *request, property);
        if (!giveUpAfter.empty() && property != XCB_NONE &&
            request->target == atom(c, giveUpAfter)) {
            xcb_set_selection_owner(c, XCB_NONE, atom(c, "CLIPBOARD"), XCB_CURRENT_TIME);
            xcb_flush(c);
            std::printf("gave up\n");
            std::fflush(stdout);
            giveUpAfter.clear();
        }
    }
    return 0;
}
