#pragma once

#include <sys/fsuid.h>

namespace quillark::test {

// Files this test process may not write, even as root: the calling thread
// acts as an unprivileged user while it lives (the file-system identity is
// the thread's own, and threads it starts inherit it), so what it opens is
// opened read-only.
class ActingAsNobody {
  public:
    ActingAsNobody() : previous_(::setfsuid(65534)) {}
    ~ActingAsNobody() { ::setfsuid(previous_); }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

  private:
    int previous_;
};

}  // namespace quillark::test
