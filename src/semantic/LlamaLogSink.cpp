#include "semantic/LlamaLogSink.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <llama.h>
#include <mtmd-helper.h>

namespace quillark {

namespace {

// llama.cpp keeps one log callback for the whole process and calls it from any
// of its threads, so the routing to our log is necessarily process-wide too.
struct LogRoute {
    std::mutex mutex;
    std::vector<Log*> targets;  // the last one receives the lines
};

LogRoute& route() {
    static LogRoute instance;
    return instance;
}

void forward(ggml_log_level level, const char* text, void*) {
    LogRoute& r = route();
    std::lock_guard lock(r.mutex);
    if (!r.targets.empty()) {
        llamaLogSink(*r.targets.back(), static_cast<int>(level), text);
    }
}

}  // namespace

void llamaLogSink(Log& log, int level, const char* text) {
    if (text == nullptr || level <= GGML_LOG_LEVEL_INFO || level == GGML_LOG_LEVEL_CONT) {
        return;
    }
    Logger(log, LogCategory::indexing).error("llama.cpp: %{public}s", {text});
}

LlamaBackend::LlamaBackend(Log& log) : log_(log) {
    {
        LogRoute& r = route();
        std::lock_guard lock(r.mutex);
        r.targets.push_back(&log_);
    }
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(forward, nullptr);
        mtmd_helper_log_set(forward, nullptr);
        llama_backend_init();
    });
}

LlamaBackend::~LlamaBackend() {
    LogRoute& r = route();
    std::lock_guard lock(r.mutex);
    const auto it = std::find(r.targets.rbegin(), r.targets.rend(), &log_);
    if (it != r.targets.rend()) {
        r.targets.erase(std::next(it).base());
    }
}

}  // namespace quillark
