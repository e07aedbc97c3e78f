/*
 * Reads a desktop entry through a bounded regular-file reader and splits its text line by line
 * into a key-to-value map, keeping only the keys of the "[Desktop Entry]" group, trimmed but with
 * their escapes kept. programName undoes the string escapes of an Exec value, then takes the file
 * name of its first argument, quoted or not.
 */
#include "platform/linux/shell/DesktopEntryFile.h"

#include "platform/RegularFileReader.h"

namespace quillark {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The string escapes of a value: \s, \n, \t, \r and \\.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is kept as written; an unknown escape such as "\q" yields
        // just "q".
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += value[i];
        }
    }
    return out;
}

}  // namespace

std::optional<DesktopEntryFile> DesktopEntryFile::read(const std::filesystem::path& file) {
    const auto text = RegularFileReader::readAll(file.string(), maxBytes);
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

std::optional<DesktopEntryFile> DesktopEntryFile::parse(std::string_view text) {
    DesktopEntryFile entry;
    bool inGroup = false;
    bool sawGroup = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Entries written on other systems may end their lines with CRLF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() == '[') {
            // Each header switches the group, so keys under any other header, such as an action
            // group, are skipped until "[Desktop Entry]" appears again.
            inGroup = line == "[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const auto eq = line.find('=');
        // An empty line has no '=', so the check stops before front() is read; comment lines and
        // lines without '=' are skipped.
        if (!inGroup || eq == std::string_view::npos || line.front() == '#') {
            continue;
        }
        // A later duplicate key overwrites the earlier one; " Name = Foo " stores "Foo" under
        // "Name".
        entry.values_[std::string(trimmed(line.substr(0, eq)))] =
            std::string(trimmed(line.substr(eq + 1)));
    }
    if (!sawGroup) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::string> DesktopEntryFile::value(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string DesktopEntryFile::programName(std::string_view exec) {
    // The first argument: a quoted one keeps its spaces and takes \" \` \$ \\ as escapes.
    const std::string line = unescaped(exec);
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return {};
    }
    std::string program;
    if (line[i] == '"') {
        // A backslash makes the next character literal, so an escaped quote does not end the
        // argument; a missing closing quote takes the rest of the line.
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
            }
            program += line[i];
        }
    } else {
        // When no space or tab follows, find_first_of gives npos, the subtraction wraps, and
        // substr takes the rest of the line.
        program = line.substr(i, line.find_first_of(" \t", i) - i);
    }
    const auto slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

}  // namespace quillark
