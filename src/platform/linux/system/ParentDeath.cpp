#include "platform/linux/system/ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstring>
#include <initializer_list>

namespace quillark {

bool endWithParent(const char* parentPid) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        return false;
    }
    // Ctrl+C in a terminal, a terminal closing, `killall` or a service
    // manager stopping the session's processes reach this child too, at the
    // same moment as its parent. Ended by one, it would fail the request
    // under way, and the parent would record that picture as one without
    // text or vector for good. The parent quits on these; this child ends
    // with it.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, SIG_IGN);
    }
    if (parentPid == nullptr) {
        return true;
    }
    pid_t expected = 0;
    const char* end = parentPid + std::strlen(parentPid);
    const auto [stop, error] = std::from_chars(parentPid, end, expected);
    if (error != std::errc() || stop != end) {
        return true;  // not a pid: nothing to compare with
    }
    return ::getppid() == expected;
}

}  // namespace quillark
