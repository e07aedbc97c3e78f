#pragma once

#include <sys/types.h>

#include <thread>

namespace quillark {

// Ends the index helper's process once nobody is left to read its replies:
// its parent has gone, or its input has ended and the reading end of its
// replies has been closed too. A request runs for minutes inside a library
// (the text of a large page, a large picture's embedding) and never reads its
// input meanwhile, so a thread of its own looks, a few times a second. A
// client that only closed its input (a shell pipeline) still gets the
// replies to what it sent.
class IndexHelperOrphanWatch {
  public:
    IndexHelperOrphanWatch(int inputFd, int replyFd);
    ~IndexHelperOrphanWatch();
    IndexHelperOrphanWatch(const IndexHelperOrphanWatch&) = delete;
    IndexHelperOrphanWatch& operator=(const IndexHelperOrphanWatch&) = delete;

  private:
    // One look: whether the process with these descriptors, started by
    // `parent`, has been left alone.
    static bool orphaned(int inputFd, int replyFd, pid_t parent);

    std::jthread thread_;
};

}  // namespace quillark
