#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace quillark {

enum class LogLevel { debug, info, error, fault };

enum class LogCategory { app, capture, indexing };

std::string_view logLevelName(LogLevel level);
std::string_view logCategoryName(LogCategory category);

// The log's subsystem: every entry is written under it.
inline constexpr std::string_view kLogSubsystem = "com.orvek.Quillark";

// One formatted entry. `message` withholds every text argument that was not
// published ("%{public}s"); `fullMessage` holds all of them and must never be
// persisted: it exists for sinks that keep entries in memory (tests).
struct LogEntry {
    LogLevel level;
    LogCategory category;
    std::string message;
    std::string fullMessage;
};

// Where log entries go.
class Log {
  public:
    virtual ~Log() = default;
    virtual void write(const LogEntry& entry) = 0;
};

// A printf-style argument: text or a number.
using LogArg = std::variant<std::string_view, std::int64_t>;

// The logger of one category. Messages are fixed sentences with the
// placeholders "%s" (private text), "%{public}s", "%d", "%ld" and "%lld".
class Logger {
  public:
    Logger(Log& log, LogCategory category) : log_(&log), category_(category) {}

    void debug(std::string_view format, std::initializer_list<LogArg> args = {}) const {
        write(LogLevel::debug, format, args);
    }
    void info(std::string_view format, std::initializer_list<LogArg> args = {}) const {
        write(LogLevel::info, format, args);
    }
    void error(std::string_view format, std::initializer_list<LogArg> args = {}) const {
        write(LogLevel::error, format, args);
    }
    void fault(std::string_view format, std::initializer_list<LogArg> args = {}) const {
        write(LogLevel::fault, format, args);
    }

    void write(LogLevel level, std::string_view format, std::initializer_list<LogArg> args) const;

  private:
    Log* log_;
    LogCategory category_;
};

// The three shared loggers, over one sink.
struct Loggers {
    explicit Loggers(Log& log)
        : app(log, LogCategory::app),
          capture(log, LogCategory::capture),
          indexing(log, LogCategory::indexing) {}
    Logger app;
    Logger capture;
    Logger indexing;
};

}  // namespace quillark
