/*
 * Splits a list at line feeds after trimming trailing NUL, CR, space and tab from the whole list,
 * then trims each line at both ends. forEach leaves out blank and '#' lines, forEachCopiedFile
 * reads the first line as the operation and leaves out only blank lines, and the parse functions
 * collect what these visit. The format functions write the reverse.
 */
#include "platform/linux/clipboard/UriList.h"

#include <utility>

namespace quillark {
namespace {

std::string_view trimEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view trimStart(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

void UriList::forEachLine(std::string_view list, const Visitor& visit) {
    list = trimEnd(list);
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        // A false from the visitor ends the walk. An empty list visits nothing, and "a\n\nb"
        // visits "a", "", then "b".
        if (!visit(trimStart(trimEnd(list.substr(start, end - start))))) {
            return;
        }
        start = end + 1;
    }
}

void UriList::forEach(std::string_view list, const Visitor& visit) {
    forEachLine(list, [&](std::string_view line) {
        // Returning true for blank and comment lines keeps the walk going without telling the
        // visitor.
        return line.empty() || line.front() == '#' || visit(line);
    });
}

std::vector<std::string> UriList::parse(std::string_view list) {
    std::vector<std::string> uris;
    forEach(list, [&](std::string_view uri) {
        uris.emplace_back(uri);
        return true;
    });
    return uris;
}

std::string UriList::format(const std::vector<std::string>& uris) {
    std::string list;
    for (const auto& uri : uris) {
        list += uri;
        list += "\r\n";
    }
    return list;
}

std::optional<bool> UriList::forEachCopiedFile(std::string_view list, const Visitor& visit) {
    std::optional<bool> cut;
    bool first = true;
    forEachLine(list, [&](std::string_view line) {
        // The first line only decides the operation. Anything but exactly copy or cut leaves `cut`
        // empty, and the false returned then stops the walk before any URI is told.
        if (std::exchange(first, false)) {
            if (line == "copy" || line == "cut") {
                cut = line == "cut";
            }
            return cut.has_value();
        }
        return line.empty() || visit(line);
    });
    return cut;
}

std::optional<UriList::CopiedFiles> UriList::parseCopiedFiles(std::string_view list) {
    CopiedFiles files;
    const auto cut = forEachCopiedFile(list, [&](std::string_view uri) {
        files.uris.emplace_back(uri);
        return true;
    });
    if (!cut) {
        return std::nullopt;
    }
    files.cut = *cut;
    return files;
}

std::string UriList::formatCopiedFiles(const std::vector<std::string>& uris) {
    // Always "copy". With no URIs the list is just that word, which parseCopiedFiles reads back as
    // a copy naming no files.
    std::string list = "copy";
    for (const auto& uri : uris) {
        list += '\n';
        list += uri;
    }
    return list;
}

}  // namespace quillark
