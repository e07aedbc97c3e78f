#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillark::bench {

// Measures how long another program's GUI thread keeps from answering: every
// 10 ms it sends a _NET_WM_PING to one of that program's windows and waits
// for the answer on the root window (a Qt program answers on its GUI thread).
// The longest round trip is the longest the GUI thread was kept from events.
// Needs only the X display of $DISPLAY.
class PingProbe {
  public:
    // Finds a window of the process `pid` that takes pings.
    explicit PingProbe(int pid);
    ~PingProbe();
    PingProbe(const PingProbe&) = delete;
    PingProbe& operator=(const PingProbe&) = delete;

    // False when the process has no such window (yet).
    bool found() const { return window_ != XCB_WINDOW_NONE; }
    // Pings from now on until the next longestSince(); returns the longest
    // round trip in milliseconds since the last call (0 before any answer).
    double longestSince();
    int pings() const { return answered_; }

  private:
    void run(std::stop_token stop);
    bool awaitAnswer(std::uint32_t serial, std::stop_token& stop);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    std::atomic<double> longest_{0};
    std::atomic<int> answered_{0};
    std::jthread worker_;
};

}  // namespace quillark::bench
