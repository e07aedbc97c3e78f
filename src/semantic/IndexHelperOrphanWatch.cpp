/*
 * Watches, from a background thread, whether the helper process still has anyone to answer, and
 * ends the process when it does not. The thread looks every 250 ms until the object is destroyed.
 * Each look compares the parent's id with the one seen at construction and polls the two
 * descriptors without waiting.
 */
#include "semantic/IndexHelperOrphanWatch.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace quillark {

namespace {

constexpr std::chrono::milliseconds kLookInterval{250};

}  // namespace

IndexHelperOrphanWatch::IndexHelperOrphanWatch(int inputFd, int replyFd)
    : thread_([inputFd, replyFd, parent = ::getppid()](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          // The local mutex and condition variable only provide an interruptible sleep: the wait
          // returns true, ending the loop, once a stop is requested.
          while (!wake.wait_for(lock, stop, kLookInterval,
                                [&stop] { return stop.stop_requested(); })) {
              if (orphaned(inputFd, replyFd, parent)) {
                  constexpr std::string_view line =
                      "Index helper: the application has gone; stopping\n";
                  [[maybe_unused]] const ssize_t n =
                      ::write(STDERR_FILENO, line.data(), line.size());
                  // Nothing of the request under way can reach anyone.
                  std::_Exit(0);
              }
          }
      }) {}

IndexHelperOrphanWatch::~IndexHelperOrphanWatch() = default;

bool IndexHelperOrphanWatch::orphaned(int inputFd, int replyFd, pid_t parent) {
    if (::getppid() != parent) {
        return true;
    }
    // A pipe's writing end reports POLLERR once its reader has gone.
    pollfd ends[2] = {{inputFd, POLLIN, 0}, {replyFd, 0, 0}};
    // A failed poll counts as not orphaned, and the next look tries again.
    if (::poll(ends, 2, 0) < 0) {
        return false;
    }
    // Input that still has unread data does not count as ended.
    const bool inputEnded =
        (ends[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ends[0].revents & POLLIN) == 0;
    const bool repliesUnread = (ends[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return inputEnded && repliesUnread;
}

}  // namespace quillark
