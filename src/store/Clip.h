#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/ClipKind.h"
#include "store/FileURL.h"

namespace quillark {

// A wall-clock instant as stored in the database.
using Date = std::chrono::system_clock::time_point;

// One stored copy: exactly one row of table "clips". Fields are in column
// order, which is also the order of comparison.
struct Clip {
    std::optional<std::int64_t> id;
    Date createdAt;
    Date lastUsedAt;
    ClipKind kind = ClipKind::text;
    std::optional<std::string> sourceBundleID;
    std::optional<std::string> sourceAppName;
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> rtfData;
    std::optional<std::string> url;
    std::optional<std::string> imagePath;
    std::optional<std::string> thumbPath;
    // Absent: recognition not tried yet; empty: it failed.
    std::optional<std::string> ocrText;
    std::string contentHash;
    bool pinned = false;
    // Reserved; nothing sets it.
    std::optional<std::int64_t> groupID;
    std::int64_t dupCount = 1;
    std::int64_t byteSize = 0;
    // The HTML of an rtf clip copied with HTML and no RTF (browsers, most
    // toolkits on Linux); a column added after the first schema, so last.
    std::optional<std::vector<std::uint8_t>> htmlData;

    // The mapping between fields and columns, one key per field in order.
    enum class CodingKeys {
        id,
        createdAt,
        lastUsedAt,
        kind,
        sourceBundleID,
        sourceAppName,
        text,
        rtfData,
        url,
        imagePath,
        thumbPath,
        ocrText,
        contentHash,
        pinned,
        groupID,
        dupCount,
        byteSize,
        htmlData,
    };
    static constexpr std::string_view databaseTableName = "clips";
    static constexpr std::array<std::string_view, 18> columnNames = {
        "id",           "created_at",       "last_used_at",
        "kind",         "source_bundle_id", "source_app_name",
        "text",         "rtf_data",         "url",
        "image_path",   "thumb_path",       "ocr_text",
        "content_hash", "pinned",           "group_id",
        "dup_count",    "byte_size",        "html_data"};
    static std::string_view columnName(CodingKeys key) {
        return columnNames[static_cast<std::size_t>(key)];
    }
    // The key whose column is `name`; none for any other string.
    static std::optional<CodingKeys> codingKey(std::string_view name);

    // The one-line display title: the first non-empty line of the kind's
    // text, trimmed, cut to 60 characters with "…".
    std::string title() const;
    // One URL per stored path for a file clip, the first `limit` of them;
    // empty for every other kind.
    std::vector<FileURL> fileURLs(
        std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
    // How many paths a file clip stores (what fileURLs() would give); 0 for
    // every other kind.
    std::size_t fileCount() const;

    bool operator==(const Clip&) const = default;
};

}  // namespace quillark

template <>
struct std::hash<quillark::Clip> {
    std::size_t operator()(const quillark::Clip& clip) const noexcept;
};
