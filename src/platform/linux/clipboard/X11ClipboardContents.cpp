#include "platform/linux/clipboard/X11ClipboardContents.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/clipboard/MimeNames.h"
#include "platform/linux/clipboard/UriList.h"

namespace quillark {
namespace {

const SharedBytes* raw(const std::vector<PasteboardEntry>& entries, std::string_view mimeType) {
    for (const auto& entry : entries) {
        if (entry.type == mimeType) {
            return &entry.bytes;
        }
    }
    return nullptr;
}

// What a list of URIs (a uri-list or GNOME's copied files) names, read in
// one pass: the URIs are looked at as they stand in the list, and the local
// paths taken only up to the file-list bound.
struct ListRead {
    bool hasFile = false;
    bool hasOther = false;
    bool fileFirst = false;
    std::optional<std::string> firstOther;
    std::vector<std::string> paths;
};

class ListReader {
  public:
    // Without `wantPaths` only the kinds of URI are looked at.
    ListReader(const QString& hostName, bool wantPaths) : hostName_(hostName), full_(!wantPaths) {}

    ListRead uriList(std::string_view list) {
        ListRead read;
        UriList::forEach(list, [&](std::string_view uri) { return take(read, uri); });
        return read;
    }

    ListRead copiedFiles(std::string_view list) {
        ListRead read;
        UriList::forEachCopiedFile(list, [&](std::string_view uri) { return take(read, uri); });
        return read;
    }

  private:
    bool take(ListRead& read, std::string_view uri) {
        if (!read.hasFile && !read.hasOther) {
            read.fileFirst = mime::isFileUri(uri);
        }
        if (!mime::isFileUri(uri)) {
            read.hasOther = true;
            if (!read.firstOther) {
                read.firstOther = std::string(uri);
            }
            return true;
        }
        read.hasFile = true;
        if (!full_) {
            if (auto path = X11ClipboardContents::localFilePath(uri, hostName_)) {
                full_ =
                    !PasteboardContents::addFilePath(read.paths, joinedBytes_, std::move(*path));
            }
        }
        // Past the bound only the kinds of URI matter, and they are known
        // once both were seen.
        return !full_ || !(read.hasFile && read.hasOther);
    }

    const QString& hostName_;
    bool full_ = false;
    std::size_t joinedBytes_ = 0;
};

bool isText(std::string_view type) {
    return type == mime::textUtf8 || type == mime::text || type == "UTF8_STRING" ||
           type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT";
}

// The core type a target stands for, where it stands for one by its name.
std::optional<std::string_view> coreType(std::string_view target) {
    if (target == mime::mozUrl) {
        return PasteboardType::url;
    }
    if (isText(target)) {
        return PasteboardType::string;
    }
    if (target == mime::rtf || target == mime::appRtf) {
        return PasteboardType::rtf;
    }
    if (target == mime::html) {
        return PasteboardType::html;
    }
    if (target == mime::png) {
        return PasteboardType::png;
    }
    if (target == mime::tiff) {
        return PasteboardType::tiff;
    }
    return std::nullopt;
}

// The address of a `text/x-moz-url`: UTF-16, the address, a line feed, the
// page title.
std::string mozAddress(const std::string& moz) {
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(moz.data()),
                                            static_cast<qsizetype>(moz.size() / 2));
    return text.section('\n', 0, 0).trimmed().toStdString();
}

std::shared_ptr<const PasteboardContents> makeView(const std::vector<std::string>& targets,
                                                   const std::vector<PasteboardEntry>& entries,
                                                   const QString& hostName) {
    const SharedBytes* uriBytes = raw(entries, mime::uriList);
    const SharedBytes* copiedBytes = raw(entries, mime::copiedFiles);
    const ListRead uris =
        uriBytes ? ListReader(hostName, true).uriList(uriBytes->str()) : ListRead{};
    // GNOME's list gives the paths only where the standard one names no
    // local file.
    const ListRead copied =
        copiedBytes ? ListReader(hostName, uris.paths.empty()).copiedFiles(copiedBytes->str())
                    : ListRead{};

    std::vector<std::string> types;
    // Views of the targets and of the core's names, which outlive this.
    std::unordered_set<std::string_view> added;
    const auto add = [&](std::string_view type) {
        if (added.insert(type).second) {
            types.emplace_back(type);
        }
    };
    for (const auto& target : targets) {
        if (target == mime::copiedFiles) {
            if (copied.hasFile) {
                add(PasteboardType::fileURL);
            }
        } else if (target == mime::uriList) {
            // What the list names decides, in the order it names them;
            // unread, it names nothing.
            const auto kind = [](bool file) {
                return file ? PasteboardType::fileURL : PasteboardType::url;
            };
            if (uris.hasFile || uris.hasOther) {
                add(kind(uris.fileFirst));
            }
            if (uris.hasFile && uris.hasOther) {
                add(kind(!uris.fileFirst));
            }
        } else {
            add(coreType(target).value_or(target));
        }
    }

    std::vector<PasteboardTypeData> data;
    const auto first = [&](std::string_view type, std::initializer_list<std::string_view> names) {
        for (const auto name : names) {
            if (const SharedBytes* bytes = raw(entries, name)) {
                data.push_back({std::string(type), *bytes});
                return;
            }
        }
    };
    first(PasteboardType::string, {mime::textUtf8, mime::text});
    first(PasteboardType::rtf, {mime::rtf, mime::appRtf});
    first(PasteboardType::html, {mime::html});
    first(PasteboardType::png, {mime::png});
    first(PasteboardType::tiff, {mime::tiff});
    if (uris.firstOther) {
        data.push_back({std::string(PasteboardType::url), *uris.firstOther});
    } else if (const SharedBytes* moz = raw(entries, mime::mozUrl)) {
        data.push_back({std::string(PasteboardType::url), mozAddress(*moz)});
    }
    for (const auto& entry : entries) {
        data.push_back({entry.type, entry.bytes});
    }
    std::vector<std::string> paths = uris.paths.empty() ? copied.paths : uris.paths;
    return std::make_shared<const PasteboardContents>(std::move(types), std::move(data),
                                                      std::move(paths));
}

}  // namespace

X11ClipboardContents::X11ClipboardContents() : view_(std::make_shared<PasteboardContents>()) {}

X11ClipboardContents::X11ClipboardContents(std::vector<std::string> targets,
                                           std::vector<PasteboardEntry> entries,
                                           const QString& hostName)
    : targets_(std::move(targets)),
      entries_(std::move(entries)),
      readAs_(targets_),
      view_(makeView(targets_, entries_, hostName)) {}

X11ClipboardContents::X11ClipboardContents(X11ClipboardReader::Result& read,
                                           const QString& hostName)
    : targets_(std::move(read.targets)),
      entries_(std::move(read.entries)),
      readAs_(std::move(read.readAs)),
      latin1_(std::move(read.stringAsSent)),
      ownerChange_(read.ownerChange),
      view_(makeView(targets_, entries_, hostName)) {}

X11ClipboardContents X11ClipboardContents::withoutLarge(std::size_t maxBytes) const {
    X11ClipboardContents kept;
    kept.targets_ = targets_;
    kept.ownerChange_ = ownerChange_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].bytes.size() <= maxBytes) {
            kept.entries_.push_back(entries_[i]);
            kept.readAs_.push_back(readAs_[i]);
            if (readAs_[i] == "STRING") {
                kept.latin1_ = latin1_;
            }
        }
    }
    kept.view_ = std::make_shared<const PasteboardContents>(view_->withoutLarge(maxBytes));
    return kept;
}

std::vector<PasteboardEntry> X11ClipboardContents::completed(std::vector<PasteboardEntry> read,
                                                             std::vector<std::string> offered,
                                                             std::uint64_t ownerChange) const {
    if (ownerChange_ != ownerChange) {
        return read;
    }
    if (offered.empty()) {
        offered = targets_;  // the snapshot ended before the owner listed them
    }
    // By name: an owner may offer thousands.
    std::unordered_map<std::string_view, std::size_t> readAt;
    for (std::size_t i = 0; i < read.size(); ++i) {
        readAt.emplace(read[i].type, i);
    }
    std::unordered_map<std::string_view, std::size_t> capturedAt;
    for (std::size_t i = 0; i < readAs_.size(); ++i) {
        capturedAt.emplace(readAs_[i], i);
    }
    std::vector<PasteboardEntry> all;
    for (const auto& target : offered) {
        if (const auto it = readAt.find(target); it != readAt.end()) {
            all.push_back(std::move(read[it->second]));
            readAt.erase(it);
            continue;
        }
        const auto was = capturedAt.find(target);
        if (was == capturedAt.end()) {
            continue;
        }
        // Shared with this copy, not copied; a STRING as the owner sent it
        // (capture keeps it in UTF-8).
        all.push_back({target, target == "STRING" ? latin1_ : entries_[was->second].bytes});
    }
    return all;
}

std::optional<Latin1Text> X11ClipboardContents::latin1Text() const {
    const auto was = std::find(readAs_.begin(), readAs_.end(), "STRING");
    if (was == readAs_.end()) {
        return std::nullopt;
    }
    return Latin1Text{latin1_, entries_[static_cast<std::size_t>(was - readAs_.begin())].bytes};
}

namespace {

bool isPlainPathChar(char c) {
    constexpr std::string_view marks = "-._~!$&'()*+,;=:@/";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           marks.find(c) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The path of a `file:///` URI made only of characters a path may hold as
// they are and escapes of printable ASCII: what file managers offer for most
// files, read as QUrl reads it but without building one (a list names
// hundreds of thousands). Nothing where it takes QUrl to decide.
std::optional<std::string> plainLocalPath(std::string_view uri) {
    constexpr std::string_view prefix = "file://";
    if (uri.substr(0, prefix.size()) != prefix || uri.size() == prefix.size() ||
        uri[prefix.size()] != '/') {
        return std::nullopt;
    }
    std::string path;
    path.reserve(uri.size() - prefix.size());
    for (std::size_t i = prefix.size(); i < uri.size(); ++i) {
        const char c = uri[i];
        if (isPlainPathChar(c)) {
            path += c;
            continue;
        }
        const int high = c == '%' && i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexValue(uri[i + 2]);
        const int decoded = high * 16 + low;
        if (low < 0 || decoded < 0x20 || decoded > 0x7E) {
            return std::nullopt;
        }
        path += static_cast<char>(decoded);
        i += 2;
    }
    return path;
}

}  // namespace

std::optional<std::string> X11ClipboardContents::localFilePath(std::string_view uri,
                                                               const QString& hostName) {
    if (auto path = plainLocalPath(uri)) {
        return path;
    }
    const QUrl url = QUrl::fromEncoded(QByteArray(uri.data(), static_cast<qsizetype>(uri.size())),
                                       QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare("file", Qt::CaseInsensitive) != 0 ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1) {
        return std::nullopt;
    }
    // Another machine's file is no local file, whatever its path says; QUrl
    // would hand it back as a network path ("//host/..."). This machine may
    // be named either way.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare("localhost", Qt::CaseInsensitive) != 0 &&
        (hostName.isEmpty() || host.compare(hostName, Qt::CaseInsensitive) != 0)) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith('/') || path.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    return path.toStdString();
}

}  // namespace quillark
