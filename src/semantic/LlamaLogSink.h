#pragma once

#include "platform/Log.h"

namespace quillark {

// Writes one line of llama.cpp, ggml or mtmd output to the log: warnings, errors
// and any level above continuation become error entries of the "indexing"
// category; debug, info and continuation lines and null texts are dropped.
// Levels are ggml's (0 none, 1 debug, 2 info, 3 warn, 4 error, 5 continuation).
void llamaLogSink(Log& log, int level, const char* text);

// The process-wide side of llama.cpp: its back end and its log callback exist
// once per process. Holding a LlamaBackend sets them up on first use and routes
// llama.cpp's lines to its log for as long as it lives (the newest holder's log
// wins while several are alive).
class LlamaBackend {
  public:
    explicit LlamaBackend(Log& log);
    ~LlamaBackend();
    LlamaBackend(const LlamaBackend&) = delete;
    LlamaBackend& operator=(const LlamaBackend&) = delete;

  private:
    Log& log_;
};

}  // namespace quillark
