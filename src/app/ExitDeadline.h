#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

namespace quillark {

// Ends the process once `bound` has passed, whatever still runs then: a
// background job that does not notice its stop (a model load, a batch inside
// llama.cpp, a stuck OCR request) must not keep a quitting application
// alive. Every clip is committed when it is stored, and SQLite's write-ahead
// log survives a process that simply ends; what can be lost is the copies
// `notSaved` still counts then (the last store waits on a history another
// program holds locked). Those are logged and make the ending a failure
// (status 1); with none the status is 0. Logs a line when it has to end the
// process. Called once, when quitting begins.
void startExitDeadline(std::chrono::milliseconds bound,
                       std::shared_ptr<const std::atomic<std::size_t>> notSaved);

}  // namespace quillark
