#pragma once

namespace quillark {

// Asks the kernel to kill this process (SIGKILL) the moment the thread that
// started it ends. A child of PosixChildProcessLauncher is started by a thread
// that lives as long as the launcher, so it dies with the process that
// launched it, however that process ends, even while the child is deep in a
// long computation that never looks at its input. From then on it ignores the
// signals that ask a program to end (SIGTERM, SIGINT, SIGHUP): they are the
// parent's to act on. `parentPid` is the pid the launching process gave as
// its own (null when it gave none); returns false when it is no longer this
// process's parent, because it ended before the request took hold.
bool endWithParent(const char* parentPid);

}  // namespace quillark
