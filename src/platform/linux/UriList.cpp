#include "platform/linux/UriList.h"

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

std::vector<std::string_view> UriList::lines(std::string_view list) {
    std::vector<std::string_view> out;
    list = trimEnd(list);
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        out.push_back(trimStart(trimEnd(list.substr(start, end - start))));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> UriList::parse(std::string_view list) {
    std::vector<std::string> uris;
    for (const std::string_view line : lines(list)) {
        if (!line.empty() && line.front() != '#') {
            uris.emplace_back(line);
        }
    }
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

std::optional<UriList::CopiedFiles> UriList::parseCopiedFiles(std::string_view list) {
    const auto all = lines(list);
    if (all.empty() || (all.front() != "copy" && all.front() != "cut")) {
        return std::nullopt;
    }
    CopiedFiles files;
    files.cut = all.front() == "cut";
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (!all[i].empty()) {
            files.uris.emplace_back(all[i]);
        }
    }
    return files;
}

std::string UriList::formatCopiedFiles(const std::vector<std::string>& uris) {
    std::string list = "copy";
    for (const auto& uri : uris) {
        list += '\n';
        list += uri;
    }
    return list;
}

}  // namespace quillark
