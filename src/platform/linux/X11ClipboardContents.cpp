#include "platform/linux/X11ClipboardContents.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <initializer_list>

#include "platform/linux/MimeNames.h"

namespace quillark {

X11ClipboardContents::X11ClipboardContents(std::vector<std::string> targets,
                                           std::vector<PasteboardEntry> entries, QString hostName)
    : targets_(std::move(targets)),
      entries_(std::move(entries)),
      readAs_(targets_),
      hostName_(std::move(hostName)) {}

X11ClipboardContents::X11ClipboardContents(X11ClipboardReader::Result read, QString hostName)
    : targets_(std::move(read.targets)),
      entries_(std::move(read.entries)),
      readAs_(std::move(read.readAs)),
      ownerChange_(read.ownerChange),
      hostName_(std::move(hostName)) {}

std::vector<PasteboardEntry> X11ClipboardContents::completed(std::vector<PasteboardEntry> read,
                                                             std::vector<std::string> offered,
                                                             std::uint64_t ownerChange) const {
    if (ownerChange_ != ownerChange) {
        return read;
    }
    if (offered.empty()) {
        offered = targets_;  // the snapshot ended before the owner listed them
    }
    std::vector<PasteboardEntry> all;
    for (const auto& target : offered) {
        const auto same = [&](const PasteboardEntry& e) { return e.type == target; };
        if (const auto it = std::find_if(read.begin(), read.end(), same); it != read.end()) {
            all.push_back(std::move(*it));
            continue;
        }
        const auto was = std::find(readAs_.begin(), readAs_.end(), target);
        if (was == readAs_.end()) {
            continue;
        }
        std::string bytes = entries_[static_cast<std::size_t>(was - readAs_.begin())].bytes;
        if (target == "STRING") {
            // Kept as UTF-8 for capture; the owner sent Latin-1.
            bytes = QString::fromStdString(bytes).toLatin1().toStdString();
        }
        all.push_back({target, std::move(bytes)});
    }
    return all;
}

std::optional<std::string> X11ClipboardContents::localFilePath(std::string_view uri,
                                                               const QString& hostName) {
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

const std::string* X11ClipboardContents::raw(std::string_view mimeType) const {
    for (const auto& entry : entries_) {
        if (entry.type == mimeType) {
            return &entry.bytes.str();
        }
    }
    return nullptr;
}

std::vector<std::string> X11ClipboardContents::types() const {
    std::vector<std::string> types;
    const auto add = [&](std::string_view type) {
        if (std::find(types.begin(), types.end(), type) == types.end()) {
            types.emplace_back(type);
        }
    };
    for (const auto& type : targets_) {
        if (type == mime::copiedFiles) {
            if (const auto files = copiedFiles()) {
                for (const auto& uri : files->uris) {
                    if (mime::isFileUri(uri)) {
                        add(PasteboardType::fileURL);
                    }
                }
            }
        } else if (type == mime::uriList) {
            // What the list names decides; unread, it names nothing.
            if (const std::string* list = raw(mime::uriList)) {
                for (const auto& uri : UriList::parse(*list)) {
                    add(mime::isFileUri(uri) ? PasteboardType::fileURL : PasteboardType::url);
                }
            }
        } else if (type == mime::mozUrl) {
            add(PasteboardType::url);
        } else if (type == mime::textUtf8 || type == mime::text || type == "UTF8_STRING" ||
                   type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT") {
            add(PasteboardType::string);
        } else if (type == mime::rtf || type == mime::appRtf) {
            add(PasteboardType::rtf);
        } else if (type == mime::html) {
            add(PasteboardType::html);
        } else if (type == mime::png) {
            add(PasteboardType::png);
        } else if (type == mime::tiff) {
            add(PasteboardType::tiff);
        } else {
            add(type);
        }
    }
    return types;
}

std::optional<std::string> X11ClipboardContents::data(std::string_view type) const {
    const auto first =
        [&](std::initializer_list<std::string_view> names) -> std::optional<std::string> {
        for (const auto name : names) {
            if (const std::string* bytes = raw(name)) {
                return *bytes;
            }
        }
        return std::nullopt;
    };
    if (type == PasteboardType::string) {
        return first({mime::textUtf8, mime::text});
    }
    if (type == PasteboardType::rtf) {
        return first({mime::rtf, mime::appRtf});
    }
    if (type == PasteboardType::html) {
        return first({mime::html});
    }
    if (type == PasteboardType::png) {
        return first({mime::png});
    }
    if (type == PasteboardType::tiff) {
        return first({mime::tiff});
    }
    if (type == PasteboardType::url) {
        if (const std::string* list = raw(mime::uriList)) {
            for (const auto& uri : UriList::parse(*list)) {
                if (!mime::isFileUri(uri)) {
                    return uri;
                }
            }
        }
        if (const std::string* moz = raw(mime::mozUrl)) {
            // UTF-16: the address, a line feed, the page title.
            const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(moz->data()),
                                                    static_cast<qsizetype>(moz->size() / 2));
            return text.section('\n', 0, 0).trimmed().toStdString();
        }
        return std::nullopt;
    }
    if (type == PasteboardType::fileURL) {
        const auto paths = filePaths();
        return paths ? std::optional<std::string>(paths->front()) : std::nullopt;
    }
    return first({type});
}

std::optional<UriList::CopiedFiles> X11ClipboardContents::copiedFiles() const {
    const std::string* list = raw(mime::copiedFiles);
    return list == nullptr ? std::nullopt : UriList::parseCopiedFiles(*list);
}

std::optional<std::vector<std::string>> X11ClipboardContents::filePaths() const {
    const auto localPaths = [this](const std::vector<std::string>& uris) {
        std::vector<std::string> paths;
        for (const auto& uri : uris) {
            if (mime::isFileUri(uri)) {
                if (auto path = localFilePath(uri, hostName_)) {
                    paths.push_back(std::move(*path));
                }
            }
        }
        return paths;
    };
    std::vector<std::string> paths;
    if (const std::string* list = raw(mime::uriList)) {
        paths = localPaths(UriList::parse(*list));
    }
    if (paths.empty()) {
        if (const auto files = copiedFiles()) {
            paths = localPaths(files->uris);
        }
    }
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

}  // namespace quillark
