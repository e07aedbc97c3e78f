/*
 * Formats a log entry by walking the format string and filling each recognised placeholder from
 * the arguments in order. It builds two texts side by side: message, which hides every text
 * argument not marked public, and fullMessage, which keeps them all. The finished entry goes to
 * the Log sink.
 */
#include "platform/Log.h"

namespace quillark {

namespace {

constexpr std::string_view kWithheld = "<private>";

void appendArg(std::string& out, const LogArg* arg) {
    // A placeholder with no argument left prints "(missing)" instead of failing.
    if (arg == nullptr) {
        out += "(missing)";
    } else if (const auto* text = std::get_if<std::string_view>(arg)) {
        out += *text;
    } else {
        out += std::to_string(std::get<std::int64_t>(*arg));
    }
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

std::string_view logCategoryName(LogCategory category) {
    switch (category) {
        case LogCategory::app:
            return "app";
        case LogCategory::capture:
            return "capture";
        case LogCategory::indexing:
            return "indexing";
    }
    return "?";
}

void Logger::write(LogLevel level, std::string_view format,
                   std::initializer_list<LogArg> args) const {
    LogEntry entry{level, category_, {}, {}};
    const LogArg* next = args.begin();
    // Hands out the arguments in order, then null once they run out; surplus arguments are never
    // printed.
    auto take = [&]() -> const LogArg* { return next != args.end() ? next++ : nullptr; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A lone "%" at the very end is copied as text.
        if (format[i] != '%' || i + 1 == format.size()) {
            entry.message += format[i];
            entry.fullMessage += format[i];
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        bool isPublic = false;
        if (rest.starts_with("{public}")) {
            isPublic = true;
            rest.remove_prefix(8);
        }
        std::size_t length = 0;
        for (std::string_view conversion : {"lld", "ld", "d", "s"}) {
            if (rest.starts_with(conversion)) {
                length = conversion.size();
                break;
            }
        }
        // An unknown conversion keeps its "%" and lets the following characters copy as plain
        // text, so "%x" and "%{public}x" appear as written.
        if (length == 0) {
            entry.message += '%';
            entry.fullMessage += '%';
            continue;
        }
        const LogArg* arg = take();
        const bool isText = arg != nullptr && std::holds_alternative<std::string_view>(*arg);
        appendArg(entry.fullMessage, arg);
        // Numbers are never withheld, whether public or not.
        if (isText && !isPublic) {
            entry.message += kWithheld;
        } else {
            appendArg(entry.message, arg);
        }
        // Steps past the placeholder body; the loop's ++i then moves past its last character. For
        // "%{public}s", i advances 9 and then 1 more.
        i += (isPublic ? 8 : 0) + length;
    }
    log_->write(entry);
}

}  // namespace quillark
