#include "platform/linux/ParentDeath.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstring>

namespace quillark {

bool endWithParent(const char* parentPid) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        return false;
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
