#include "capture/ClipExtractor.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "capture/WebURL.h"
#include "platform/Utf8.h"
#include "store/UnicodeText.h"

namespace quillark {
namespace {

// A file list the pasteboard cut short must still read as over the cap.
static_assert(PasteboardContents::maxFileListBytes >= ClipExtractor::maxTextBytes);

std::vector<std::uint8_t> toBytes(std::string_view bytes) {
    return {bytes.begin(), bytes.end()};
}

// Whether the character at `pos` is white space (Unicode White_Space, line
// breaks included); advances `pos` past it. ASCII is decided without decoding,
// as it is most of what is copied.
bool nextIsWhiteSpace(std::string_view text, std::size_t& pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        ++pos;
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
    return unicode::isWhiteSpace(unicode::decodeNext(text, pos));
}

bool isBlank(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!nextIsWhiteSpace(text, pos)) {
            return false;
        }
    }
    return true;
}

std::string_view trimWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool seen = false;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const bool white = nextIsWhiteSpace(text, pos);
        if (!white) {
            if (!seen) {
                begin = start;
                seen = true;
            }
            end = pos;
        }
    }
    return seen ? text.substr(begin, end - begin) : std::string_view{};
}

void logNothing(const Logger& log, std::string_view reason) {
    log.info("Nothing recorded from clipboard change: %{public}s", {reason});
}

class Extraction {
  public:
    Extraction(const PasteboardContents& contents, const Logger& log)
        : contents_(contents), log_(log) {
        types_.insert(contents.types().begin(), contents.types().end());
    }

    std::optional<CapturedContent> run() {
        if (types_.empty()) {
            logNothing(log_, "the clipboard is empty");
            return std::nullopt;
        }
        bool dropped = false;
        if (auto files = fromFiles(dropped); files || dropped) {
            return files;
        }
        if (auto text = fromText(dropped); text || dropped) {
            return text;
        }
        if (auto image = fromImages()) {
            return image;
        }
        if (auto link = fromLinkType()) {
            return link;
        }
        logNothing(log_, "no text, link, image or file on the clipboard");
        return std::nullopt;
    }

  private:
    bool has(std::string_view type) const { return types_.count(std::string(type)) != 0; }

    // A list is stored as its joined paths, so the text cap holds for it too;
    // past it, `dropped` says the change is to be dropped whole.
    std::optional<CapturedContent> fromFiles(bool& dropped) const {
        if (!has(PasteboardType::fileURL)) {
            return std::nullopt;
        }
        // A list longer than the cap may end at its first path past it.
        const auto& paths = contents_.filePaths();
        if (paths.empty()) {
            return std::nullopt;
        }
        std::size_t joinedBytes = paths.size() - 1;  // the line feeds between them
        for (const auto& path : paths) {
            joinedBytes += path.size();
            if (joinedBytes > ClipExtractor::maxTextBytes) {
                dropped = true;
                logNothing(log_, "the file list is over 5000000 bytes");
                return std::nullopt;
            }
        }
        std::vector<FileURL> urls;
        urls.reserve(paths.size());
        for (const auto& path : paths) {
            urls.emplace_back(path);
        }
        return CapturedContent::makeFiles(urls);
    }

    // `dropped` says the change is to be dropped whole (text over the cap).
    std::optional<CapturedContent> fromText(bool& dropped) const {
        const auto bytes = contents_.data(PasteboardType::string);
        if (!bytes) {
            return std::nullopt;
        }
        // Some programs (AbiWord) send a C string's terminating NUL along: the
        // same text from them and from others must be the same clip.
        std::string_view text = bytes->str();
        text = text.substr(0, text.find_last_not_of('\0') + 1);
        if (!isValidUtf8(text)) {
            logNothing(log_, "the text is not valid UTF-8");
            return std::nullopt;
        }
        if (isBlank(text)) {
            return std::nullopt;
        }
        if (text.size() > ClipExtractor::maxTextBytes) {
            dropped = true;
            logNothing(log_, "the text is over 5000000 bytes");
            return std::nullopt;
        }
        if (auto url = ClipExtractor::detectURL(text)) {
            return CapturedContent::makeURL(std::move(*url));
        }
        if (has(PasteboardType::rtf)) {
            if (const auto rtf = contents_.data(PasteboardType::rtf)) {
                return CapturedContent::makeRTF(std::string(text), toBytes(rtf->str()));
            }
        }
        if (const auto html = richHTML()) {
            return CapturedContent::makeHTML(std::string(text), toBytes(html->str()));
        }
        return CapturedContent::makeText(std::string(text));
    }

    // HTML past the text cap is not kept; the copy is kept as plain text.
    std::optional<SharedBytes> richHTML() const {
        if (!has(PasteboardType::html)) {
            return std::nullopt;
        }
        auto html = contents_.data(PasteboardType::html);
        if (!html || html->empty()) {
            return std::nullopt;
        }
        if (html->size() > ClipExtractor::maxTextBytes) {
            log_.info("Rich text kept as plain text: %{public}s",
                      {"the HTML is over 5000000 bytes"});
            return std::nullopt;
        }
        return html;
    }

    std::optional<CapturedContent> fromImages() const {
        for (const auto type : {PasteboardType::png, PasteboardType::tiff}) {
            if (!has(type)) {
                continue;
            }
            const auto bytes = contents_.data(type);
            if (bytes && bytes->size() <= ClipExtractor::maxImageBytes) {
                return CapturedContent::makeImage(toBytes(bytes->str()));
            }
        }
        return std::nullopt;
    }

    std::optional<CapturedContent> fromLinkType() const {
        if (!has(PasteboardType::url)) {
            return std::nullopt;
        }
        const auto link = contents_.data(PasteboardType::url);
        if (!link || !isValidUtf8(link->str())) {
            return std::nullopt;
        }
        if (auto url = ClipExtractor::detectURL(link->str())) {
            return CapturedContent::makeURL(std::move(*url));
        }
        return std::nullopt;
    }

    const PasteboardContents& contents_;
    const Logger& log_;
    std::unordered_set<std::string> types_;
};

}  // namespace

std::optional<CapturedContent> ClipExtractor::extract(const PasteboardContents& contents,
                                                      const Logger& log) {
    return Extraction(contents, log).run();
}

std::optional<std::string> ClipExtractor::detectURL(std::string_view text) {
    const std::string_view trimmed = trimWhiteSpace(text);
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
        if (nextIsWhiteSpace(trimmed, pos)) {
            return std::nullopt;
        }
    }
    const auto url = WebURL::parse(trimmed);
    if (!url) {
        return std::nullopt;
    }
    std::string scheme = url->scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if ((scheme != "http" && scheme != "https") || url->host().empty()) {
        return std::nullopt;
    }
    return url->absoluteString();
}

}  // namespace quillark
