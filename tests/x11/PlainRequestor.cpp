// A requestor as plain as older X programs and terminals are, on Xlib alone:
//   x11_plain_requestor SELECTION TARGET
// asks the owner of SELECTION (CLIPBOARD, PRIMARY) for TARGET and prints the
// bytes it is given, nothing else; "refused" when the owner refuses, "no
// answer" when none comes within five seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: x11_plain_requestor SELECTION TARGET\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = XInternAtom(display, "PLAIN_REQUESTOR", False);
    XConvertSelection(display, XInternAtom(display, argv[1], False),
                      XInternAtom(display, argv[2], False), property, window, CurrentTime);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (XPending(display) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionNotify || event.xselection.requestor != window) {
            continue;
        }
        if (event.xselection.property == None) {
            std::printf("refused");
            return 0;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        if (data != nullptr) {
            std::fwrite(data, 1, format == 8 ? count : 0, stdout);
            XFree(data);
        }
        return 0;
    }
    std::printf("no answer");
    return 0;
}
