#include "platform/linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "platform/linux/UriList.h"

namespace quillark {
namespace {

constexpr std::string_view kUriList = "text/uri-list";
constexpr std::string_view kCopiedFiles = "x-special/gnome-copied-files";
constexpr std::string_view kMozUrl = "text/x-moz-url";
constexpr std::string_view kTextUtf8 = "text/plain;charset=utf-8";
constexpr std::string_view kText = "text/plain";
constexpr std::string_view kRtf = "text/rtf";
constexpr std::string_view kAppRtf = "application/rtf";
constexpr std::string_view kHtml = "text/html";
constexpr std::string_view kPng = "image/png";
constexpr std::string_view kTiff = "image/tiff";

bool isFileUri(const std::string& uri) {
    return uri.size() >= 5 && QString::fromStdString(uri.substr(0, 5)).toLower() == "file:";
}

std::string fileUri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

void addEntry(std::vector<PasteboardEntry>& entries, std::string_view type, std::string bytes) {
    const auto same = [&](const PasteboardEntry& e) { return e.type == type; };
    if (std::none_of(entries.begin(), entries.end(), same)) {
        entries.push_back({std::string(type), std::move(bytes)});
    }
}

// Core entries to the MIME formats X11 programs look for.
std::vector<PasteboardEntry> toMime(const std::vector<PasteboardItem>& items) {
    std::vector<PasteboardEntry> out;
    std::vector<std::string> uris;
    for (const auto& item : items) {
        for (const auto& entry : item.entries) {
            if (entry.type == PasteboardType::string) {
                addEntry(out, kTextUtf8, entry.bytes);
                addEntry(out, kText, entry.bytes);
            } else if (entry.type == PasteboardType::rtf) {
                addEntry(out, kRtf, entry.bytes);
                addEntry(out, kAppRtf, entry.bytes);
            } else if (entry.type == PasteboardType::html) {
                addEntry(out, kHtml, entry.bytes);
            } else if (entry.type == PasteboardType::png) {
                addEntry(out, kPng, entry.bytes);
            } else if (entry.type == PasteboardType::tiff) {
                addEntry(out, kTiff, entry.bytes);
            } else if (entry.type == PasteboardType::fileURL) {
                uris.push_back(fileUri(entry.bytes));
            } else if (entry.type == PasteboardType::url) {
                uris.push_back(entry.bytes);
            } else {
                addEntry(out, entry.type, entry.bytes);
            }
        }
    }
    if (!uris.empty()) {
        out.insert(out.begin(), {std::string(kUriList), UriList::format(uris)});
    }
    // GNOME's file managers (Nautilus, Nemo, Caja, Thunar) paste files only
    // from their own format.
    std::vector<std::string> fileUris;
    std::copy_if(uris.begin(), uris.end(), std::back_inserter(fileUris), isFileUri);
    if (!fileUris.empty()) {
        out.insert(out.begin(), {std::string(kCopiedFiles), UriList::formatCopiedFiles(fileUris)});
    }
    return out;
}

xcb_connection_t* guiConnection() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

// Qt owns the clipboard through a window of its own connection: every window
// in that connection's range of ids is ours.
X11ClipboardReader::OwnClient ownClient(xcb_connection_t* c) {
    if (c == nullptr) {
        return {};
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    return {setup->resource_id_base, setup->resource_id_mask};
}

bool hasXFixes(xcb_connection_t* c) {
    if (c == nullptr) {
        return false;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
    return extension != nullptr && extension->present != 0;
}

}  // namespace

QtPasteboard::QtPasteboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent), clipboard_(clipboard), hostName_(QSysInfo::machineHostName()) {
    xcb_connection_t* gui = guiConnection();
    announces_ = hasXFixes(gui);
    // Results are handed to the GUI thread; with this object gone, the
    // queued ones are dropped (the reader is joined first, in the destructor).
    reader_ = std::make_unique<X11ClipboardReader>(
        [this](X11ClipboardReader::Result result) {
            QMetaObject::invokeMethod(
                this, [this, result = std::move(result)]() mutable { received(std::move(result)); },
                Qt::QueuedConnection);
        },
        [this](std::string error) {
            QMetaObject::invokeMethod(
                this, [this, error] { readerFailed(error); }, Qt::QueuedConnection);
        },
        X11ClipboardReader::Limits{}, ownClient(gui));
    if (gui != nullptr) {
        server_ = std::make_unique<X11SnapshotServer>(gui, ownClient(gui));
        // Whatever else takes the clipboard (another program, a text field
        // of ours) ends the restore's answers.
        connect(clipboard_, &QClipboard::dataChanged, this, [this] {
            if (!publishing_) {
                server_->stop();
            }
        });
    }
}

QtPasteboard::~QtPasteboard() {
    reader_.reset();
}

std::optional<std::string> QtPasteboard::localFilePath(std::string_view uri,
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

bool QtPasteboard::isMetaTarget(std::string_view mimeType) {
    return mimeType == "TARGETS" || mimeType == "MULTIPLE" || mimeType == "TIMESTAMP" ||
           mimeType == "SAVE_TARGETS" || mimeType == "DELETE";
}

std::int64_t QtPasteboard::ownerChangeCount() const {
    return static_cast<std::int64_t>(reader_->ownerChanges());
}

bool QtPasteboard::notifyChanges(std::function<void()> handler) {
    if (!announces_) {
        return false;
    }
    changeHandler_ = std::move(handler);
    return true;
}

void QtPasteboard::readerFailed(const std::string& error) {
    if (logger_) {
        logger_->error("The clipboard can't be read: %{public}s", {error});
    }
    readerFailed_ = true;
    const auto waiters = std::exchange(snapshotWaiters_, {});
    for (const auto& done : waiters) {
        done(ownSnapshot());
    }
}

void QtPasteboard::received(X11ClipboardReader::Result result) {
    using Kind = X11ClipboardReader::Result::Kind;
    if (result.kind == Kind::snapshot) {
        snapshotTaken(std::move(result));
        return;
    }
    if (result.ownWrites != ownWrites_) {
        return;  // seen before a write of ours, which replaced it
    }
    if (!result.dropped.empty() && logger_) {
        logger_->info("Clipboard change not read: %{public}s", {result.dropped});
    }
    if (result.kind == Kind::missed) {
        return;
    }
    if (result.kind == Kind::emptied) {
        // The owner exited or gave the selection up. Not a copy, but what it
        // offered is withdrawn (a password manager clearing its secret): no
        // snapshot may bring it back.
        targets_.clear();
        entries_.clear();
        return;
    }
    targets_ = std::move(result.targets);
    entries_ = std::move(result.entries);
    if (result.kind == Kind::changed) {
        ++changeCount_;
        if (changeHandler_) {
            // A copy of the handler: it may replace itself while it runs.
            const auto handler = changeHandler_;
            handler();
        }
    }
}

const std::string* QtPasteboard::raw(std::string_view mimeType) const {
    for (const auto& entry : entries_) {
        if (entry.type == mimeType) {
            return &entry.bytes;
        }
    }
    return nullptr;
}

std::vector<std::string> QtPasteboard::types() const {
    std::vector<std::string> types;
    const auto add = [&](std::string_view type) {
        if (std::find(types.begin(), types.end(), type) == types.end()) {
            types.emplace_back(type);
        }
    };
    for (const auto& type : targets_) {
        if (type == kCopiedFiles) {
            if (const auto files = copiedFiles()) {
                for (const auto& uri : files->uris) {
                    if (isFileUri(uri)) {
                        add(PasteboardType::fileURL);
                    }
                }
            }
        } else if (type == kUriList) {
            // What the list names decides; unread, it names nothing.
            if (const std::string* list = raw(kUriList)) {
                for (const auto& uri : UriList::parse(*list)) {
                    add(isFileUri(uri) ? PasteboardType::fileURL : PasteboardType::url);
                }
            }
        } else if (type == kMozUrl) {
            add(PasteboardType::url);
        } else if (type == kTextUtf8 || type == kText || type == "UTF8_STRING" ||
                   type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT") {
            add(PasteboardType::string);
        } else if (type == kRtf || type == kAppRtf) {
            add(PasteboardType::rtf);
        } else if (type == kHtml) {
            add(PasteboardType::html);
        } else if (type == kPng) {
            add(PasteboardType::png);
        } else if (type == kTiff) {
            add(PasteboardType::tiff);
        } else {
            add(type);
        }
    }
    return types;
}

std::optional<std::string> QtPasteboard::data(std::string_view type) const {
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
        return first({kTextUtf8, kText});
    }
    if (type == PasteboardType::rtf) {
        return first({kRtf, kAppRtf});
    }
    if (type == PasteboardType::html) {
        return first({kHtml});
    }
    if (type == PasteboardType::png) {
        return first({kPng});
    }
    if (type == PasteboardType::tiff) {
        return first({kTiff});
    }
    if (type == PasteboardType::url) {
        if (const std::string* list = raw(kUriList)) {
            for (const auto& uri : UriList::parse(*list)) {
                if (!isFileUri(uri)) {
                    return uri;
                }
            }
        }
        if (const std::string* moz = raw(kMozUrl)) {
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

std::optional<UriList::CopiedFiles> QtPasteboard::copiedFiles() const {
    const std::string* list = raw(kCopiedFiles);
    return list == nullptr ? std::nullopt : UriList::parseCopiedFiles(*list);
}

std::optional<std::vector<std::string>> QtPasteboard::filePaths() const {
    const auto localPaths = [this](const std::vector<std::string>& uris) {
        std::vector<std::string> paths;
        for (const auto& uri : uris) {
            if (isFileUri(uri)) {
                if (auto path = localFilePath(uri, hostName_)) {
                    paths.push_back(std::move(*path));
                }
            }
        }
        return paths;
    };
    std::vector<std::string> paths;
    if (const std::string* list = raw(kUriList)) {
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

std::int64_t QtPasteboard::publish(std::vector<PasteboardEntry> entries) {
    ++changeCount_;
    ownWrites_ = reader_->beginOwnWrite();
    if (server_) {
        server_->stop();
    }
    publishing_ = true;
    if (entries.empty()) {
        clipboard_->clear(QClipboard::Clipboard);
    } else {
        auto mime = std::make_unique<QMimeData>();
        for (const auto& entry : entries) {
            mime->setData(QString::fromStdString(entry.type),
                          QByteArray::fromStdString(entry.bytes));
        }
        clipboard_->setMimeData(mime.release(), QClipboard::Clipboard);  // the clipboard owns it
    }
    publishing_ = false;
    targets_.clear();
    for (const auto& entry : entries) {
        targets_.push_back(entry.type);
    }
    entries_ = std::move(entries);
    return changeCount_;
}

std::int64_t QtPasteboard::write(const std::vector<PasteboardItem>& items) {
    return publish(toMime(items));
}

void QtPasteboard::writeTextSelection(const std::string& text) {
    if (clipboard_->supportsSelection()) {
        clipboard_->setText(QString::fromStdString(text), QClipboard::Selection);
    }
}

// What this program wrote last, or what was read last where the clipboard
// can't be read any more.
PasteboardSnapshot QtPasteboard::ownSnapshot() const {
    if (entries_.empty()) {
        return {};
    }
    return {PasteboardItem{entries_}};
}

void QtPasteboard::snapshot(std::function<void(PasteboardSnapshot)> done) {
    if (readerFailed_) {
        QMetaObject::invokeMethod(
            this, [this, done = std::move(done)] { done(ownSnapshot()); }, Qt::QueuedConnection);
        return;
    }
    // One read serves everyone who asks while it runs.
    snapshotWaiters_.push_back(std::move(done));
    if (snapshotWaiters_.size() == 1) {
        reader_->readEverything();
    }
}

void QtPasteboard::snapshotTaken(X11ClipboardReader::Result result) {
    PasteboardSnapshot snapshot;
    if (result.ours) {
        snapshot = ownSnapshot();
    } else if (!result.entries.empty()) {
        snapshot = {PasteboardItem{std::move(result.entries)}};
    }
    if (!result.cutShort.empty() && logger_) {
        logger_->info(
            "The clipboard is put back after a paste without some of its formats: "
            "%{public}s",
            {result.cutShort});
    }
    const auto waiters = std::exchange(snapshotWaiters_, {});
    for (const auto& done : waiters) {
        done(snapshot);
    }
}

std::int64_t QtPasteboard::restore(const PasteboardSnapshot& snapshot) {
    std::vector<PasteboardEntry> entries;
    for (const auto& item : snapshot) {
        for (const auto& entry : item.entries) {
            if (!isMetaTarget(entry.type)) {
                addEntry(entries, entry.type, entry.bytes);
            }
        }
    }
    const std::vector<PasteboardEntry> offered = entries;
    // What Qt answers itself (formats too large for one request, TEXT)
    // comes from its own data, where X11's text targets all derive from
    // "text/plain" (STRING and TEXT as its Latin-1 form). Where the owner
    // offered them without it, its UTF-8 text stands in; where it offered
    // both, UTF-8 readers get the owner's UTF8_STRING rather than a
    // text/plain that may be cut to ASCII.
    const auto bytesOf = [&](std::string_view type) -> const std::string* {
        const auto same = [&](const PasteboardEntry& e) { return e.type == type; };
        const auto it = std::find_if(entries.begin(), entries.end(), same);
        return it == entries.end() ? nullptr : &it->bytes;
    };
    std::optional<std::string> text;
    if (const std::string* utf8 = bytesOf("UTF8_STRING")) {
        text = *utf8;
    } else if (const std::string* latin1 = bytesOf("STRING")) {
        text = QString::fromLatin1(QByteArray::fromStdString(*latin1)).toStdString();
    } else if (const std::string* plain = bytesOf("TEXT")) {
        text = *plain;
    }
    if (text) {
        const auto plain = std::find_if(entries.begin(), entries.end(),
                                        [](const PasteboardEntry& e) { return e.type == kText; });
        if (plain == entries.end()) {
            entries.push_back({std::string(kText), std::move(*text)});
        } else {
            plain->bytes = std::move(*text);
        }
    }
    const std::int64_t count = publish(std::move(entries));
    if (server_ && !offered.empty()) {
        server_->serve(offered);
    }
    return count;
}

}  // namespace quillark
