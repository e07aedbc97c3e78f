#include "store/Clip.h"

#include "store/UnicodeText.h"

namespace quillark {

namespace {

constexpr std::size_t kTitleLength = 60;
constexpr std::string_view kEllipsis = "\u2026";

std::string_view orEmpty(const std::optional<std::string>& value) {
    return value ? std::string_view(*value) : std::string_view();
}

std::string_view firstOf(const std::optional<std::string>& first,
                         const std::optional<std::string>& second) {
    if (first) {
        return *first;
    }
    return orEmpty(second);
}

std::string fileTitle(std::string_view text) {
    // A list may hold a hundred thousand paths: only the first one is kept.
    const auto first = unicode::splitLines(text, 1);
    if (first.empty()) {
        return {};
    }
    std::string title = FileURL(std::string(first.front())).lastPathComponent();
    if (const std::size_t count = unicode::countLines(text); count > 1) {
        title += " + " + std::to_string(count - 1) + " more";
    }
    return title;
}

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
std::size_t hashOptional(const std::optional<T>& value) {
    return value ? std::hash<T>{}(*value) : 0x51ed270b27c1f0a3ULL;
}

std::size_t hashBytes(const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) {
        return 0x2545f4914f6cdd1dULL;
    }
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace

std::optional<Clip::CodingKeys> Clip::codingKey(std::string_view name) {
    for (std::size_t i = 0; i < columnNames.size(); ++i) {
        if (columnNames[i] == name) {
            return static_cast<CodingKeys>(i);
        }
    }
    return std::nullopt;
}

std::vector<FileURL> Clip::fileURLs(std::size_t limit) const {
    std::vector<FileURL> urls;
    if (kind != ClipKind::file) {
        return urls;
    }
    for (std::string_view path : unicode::splitLines(orEmpty(text), limit)) {
        urls.emplace_back(std::string(path));
    }
    return urls;
}

std::size_t Clip::fileCount() const {
    return kind == ClipKind::file ? unicode::countLines(orEmpty(text)) : 0;
}

std::string Clip::title() const {
    std::string source;
    switch (kind) {
        case ClipKind::url:
            source = firstOf(url, text);
            break;
        case ClipKind::image:
            source = "Image";
            break;
        case ClipKind::file:
            source = fileTitle(orEmpty(text));
            break;
        case ClipKind::text:
        case ClipKind::rtf:
        case ClipKind::color:
            source = firstOf(text, url);
            break;
    }
    const auto lines = unicode::splitLines(source, 1);
    const std::string_view line =
        unicode::trimHorizontalSpace(lines.empty() ? std::string_view() : lines.front());
    const std::size_t cut = unicode::prefixOfCharacters(line, kTitleLength);
    if (cut == std::string_view::npos) {
        return std::string(line);
    }
    return std::string(line.substr(0, cut)) + std::string(kEllipsis);
}

}  // namespace quillark

std::size_t std::hash<quillark::Clip>::operator()(const quillark::Clip& clip) const noexcept {
    using quillark::combine;
    std::size_t seed = 0;
    combine(seed, quillark::hashOptional(clip.id));
    combine(seed, std::hash<std::int64_t>{}(clip.createdAt.time_since_epoch().count()));
    combine(seed, std::hash<std::int64_t>{}(clip.lastUsedAt.time_since_epoch().count()));
    combine(seed, std::hash<quillark::ClipKind>{}(clip.kind));
    combine(seed, quillark::hashOptional(clip.sourceBundleID));
    combine(seed, quillark::hashOptional(clip.sourceAppName));
    combine(seed, quillark::hashOptional(clip.text));
    combine(seed, quillark::hashBytes(clip.rtfData));
    combine(seed, quillark::hashOptional(clip.url));
    combine(seed, quillark::hashOptional(clip.imagePath));
    combine(seed, quillark::hashOptional(clip.thumbPath));
    combine(seed, quillark::hashOptional(clip.ocrText));
    combine(seed, std::hash<std::string>{}(clip.contentHash));
    combine(seed, std::hash<bool>{}(clip.pinned));
    combine(seed, quillark::hashOptional(clip.groupID));
    combine(seed, std::hash<std::int64_t>{}(clip.dupCount));
    combine(seed, std::hash<std::int64_t>{}(clip.byteSize));
    combine(seed, quillark::hashBytes(clip.htmlData));
    return seed;
}
