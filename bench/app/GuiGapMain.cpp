// Prints the longest stall of another program's GUI thread, second by second,
// while something is done to it, then the longest of all:
//   gui_gap <pid> [seconds, default 10]
// For example, copy something large in another terminal while it runs
// against a running Quillark. Needs the program's X display ($DISPLAY).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "PingProbe.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <pid> [seconds]\n", argv[0]);
        return 2;
    }
    const int pid = std::atoi(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    quillark::bench::PingProbe probe(pid);
    if (!probe.found()) {
        std::fprintf(stderr, "no window of process %d answers _NET_WM_PING\n", pid);
        return 1;
    }
    double longest = 0;
    for (int second = 1; second <= seconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double gap = probe.longestSince();
        longest = std::max(longest, gap);
        std::printf("%3d s: longest round trip %.1f ms\n", second, gap);
        std::fflush(stdout);
    }
    std::printf("longest GUI-thread stall: %.1f ms over %d pings\n", longest, probe.pings());
    return 0;
}
