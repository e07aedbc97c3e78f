/*
 * Builds the CapturedContent for each clip kind. Each maker sets the kind, a content hash from a
 * tag and the clip's text or bytes, the byte size, and the fields that hold the data. hashData
 * feeds the tag and then the bytes to SHA-256 and returns the hex digest, so the tag is part of
 * the hashed input.
 */
#include "capture/CapturedContent.h"

#include "platform/Sha256.h"

namespace quillark {
namespace {

std::string_view asChars(const std::vector<std::uint8_t>& bytes) {
    // Views the bytes as chars without copying them; the view is valid only while the vector
    // lives.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string CapturedContent::hashData(std::string_view tag, std::string_view bytes) {
    Sha256 sha;
    sha.update(tag);
    sha.update(bytes);
    return sha.hexDigest();
}

CapturedContent CapturedContent::makeText(std::string text) {
    CapturedContent content;
    content.kind = ClipKind::text;
    content.contentHash = hashText("text", text);
    content.byteSize = static_cast<std::int64_t>(text.size());
    content.text = std::move(text);
    return content;
}

CapturedContent CapturedContent::makeRTF(std::string text, std::vector<std::uint8_t> rtfData) {
    CapturedContent content;
    content.kind = ClipKind::rtf;
    // Only the plain text is hashed, under the "text" tag, so an RTF clip and a text clip with the
    // same words get the same hash.
    content.contentHash = hashText("text", text);
    // byteSize counts both forms: 10 characters of text with 500 RTF bytes give 510.
    content.byteSize = static_cast<std::int64_t>(text.size() + rtfData.size());
    content.text = std::move(text);
    content.rtfData = std::move(rtfData);
    return content;
}

CapturedContent CapturedContent::makeHTML(std::string text, std::vector<std::uint8_t> htmlData) {
    CapturedContent content;
    content.kind = ClipKind::rtf;
    content.contentHash = hashText("text", text);
    content.byteSize = static_cast<std::int64_t>(text.size() + htmlData.size());
    content.text = std::move(text);
    content.htmlData = std::move(htmlData);
    return content;
}

CapturedContent CapturedContent::makeURL(std::string absoluteURL) {
    CapturedContent content;
    content.kind = ClipKind::url;
    content.contentHash = hashText("url", absoluteURL);
    content.byteSize = static_cast<std::int64_t>(absoluteURL.size());
    // Copied into url before the move into text, so both fields hold the URL.
    content.url = absoluteURL;
    content.text = std::move(absoluteURL);
    return content;
}

CapturedContent CapturedContent::makeFiles(const std::vector<FileURL>& fileURLs) {
    std::string joined;
    for (const FileURL& file : fileURLs) {
        // A newline goes before every file but the first: paths a and b join as "a\nb".
        if (!joined.empty() || &file != &fileURLs.front()) {
            joined += '\n';
        }
        joined += file.path();
    }
    CapturedContent content;
    content.kind = ClipKind::file;
    content.contentHash = hashText("file", joined);
    content.byteSize = static_cast<std::int64_t>(joined.size());
    content.text = std::move(joined);
    return content;
}

CapturedContent CapturedContent::makeImage(std::vector<std::uint8_t> bytes) {
    CapturedContent content;
    content.kind = ClipKind::image;
    content.contentHash = hashData("image", asChars(bytes));
    content.byteSize = static_cast<std::int64_t>(bytes.size());
    content.imageData = std::move(bytes);
    return content;
}

}  // namespace quillark
