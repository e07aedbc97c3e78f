#pragma once

#include <functional>

namespace quillark {

class Application;

// The application role of the executable: the X11 QApplication, the
// application wired from the Linux services, its launch, and the event loop
// until it quits. `launched` runs right after the launch sequence (test
// programs add their own work there). Returns the exit status: a failure
// when the X server can't be reached or quitting left copies not saved.
int runApplication(int argc, char** argv, const std::function<void(Application&)>& launched = {});

}  // namespace quillark
