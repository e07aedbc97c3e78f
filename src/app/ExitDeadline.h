#pragma once

#include <chrono>

namespace quillark {

// Ends the process with status 0 once `bound` has passed, whatever still runs
// then: a background job that does not notice its stop (a model load, a batch
// inside llama.cpp, a stuck OCR request) must not keep a quitting application
// alive. Nothing is lost: every clip is committed when it is stored, and
// SQLite's write-ahead log survives a process that simply ends. Logs a line
// when it has to end the process. Called once, when quitting begins.
void startExitDeadline(std::chrono::milliseconds bound);

}  // namespace quillark
