/*
 * Builds the entry lists this program offers on the X11 clipboard. forItems maps the core's
 * pasteboard types to MIME names and gathers URLs into a uri-list, with a copied-files entry
 * before it when any URL is a file. offered drops meta targets and repeated types from a snapshot.
 * latin1TextOf converts STRING-only text ahead of time. forQt then sets text/plain from the
 * owner's UTF8_STRING, that converted text, a bounded conversion or a UTF-8 TEXT.
 */
#include "platform/linux/clipboard/X11WriteFormats.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/linux/clipboard/MimeNames.h"
#include "platform/linux/clipboard/UriList.h"
#include "platform/linux/clipboard/X11ClipboardForms.h"
#include "platform/linux/clipboard/X11TargetPlan.h"

namespace quillark {
namespace {

std::string fileUri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded().toStdString();
}

// The first entry of a type wins, so a later item cannot replace an earlier one's bytes.
void addEntry(std::vector<PasteboardEntry>& entries, std::string_view type, SharedBytes bytes) {
    const auto same = [&](const PasteboardEntry& e) { return e.type == type; };
    if (std::none_of(entries.begin(), entries.end(), same)) {
        entries.push_back({std::string(type), std::move(bytes)});
    }
}

}  // namespace

std::vector<PasteboardEntry> X11WriteFormats::forItems(const std::vector<PasteboardItem>& items) {
    std::vector<PasteboardEntry> out;
    std::vector<std::string> uris;
    for (const auto& item : items) {
        for (const auto& entry : item.entries) {
            if (entry.type == PasteboardType::string) {
                // One string fills both text names with the same bytes.
                addEntry(out, mime::textUtf8, entry.bytes);
                addEntry(out, mime::text, entry.bytes);
            } else if (entry.type == PasteboardType::rtf) {
                addEntry(out, mime::rtf, entry.bytes);
                addEntry(out, mime::appRtf, entry.bytes);
            } else if (entry.type == PasteboardType::html) {
                addEntry(out, mime::html, entry.bytes);
            } else if (entry.type == PasteboardType::png) {
                addEntry(out, mime::png, entry.bytes);
            } else if (entry.type == PasteboardType::tiff) {
                addEntry(out, mime::tiff, entry.bytes);
            } else if (entry.type == PasteboardType::fileURL) {
                // A fileURL holds a path that is made into a URI; a url's bytes are used as they
                // stand.
                uris.push_back(fileUri(entry.bytes));
            } else if (entry.type == PasteboardType::url) {
                uris.push_back(entry.bytes);
            } else {
                addEntry(out, entry.type, entry.bytes);
            }
        }
    }
    if (!uris.empty()) {
        // Put first, then pushed back by the copied-files entry below, so the order ends as
        // copied-files, uri-list, then the rest.
        out.insert(out.begin(), {std::string(mime::uriList), UriList::format(uris)});
    }
    // GNOME's file managers (Nautilus, Nemo, Caja, Thunar) paste files only
    // from their own format.
    std::vector<std::string> fileUris;
    std::copy_if(uris.begin(), uris.end(), std::back_inserter(fileUris), mime::isFileUri);
    if (!fileUris.empty()) {
        out.insert(out.begin(),
                   {std::string(mime::copiedFiles), UriList::formatCopiedFiles(fileUris)});
    }
    return out;
}

bool X11WriteFormats::isMetaTarget(std::string_view mimeType) {
    return mimeType == "TARGETS" || mimeType == "MULTIPLE" || mimeType == "TIMESTAMP" ||
           mimeType == "SAVE_TARGETS" || mimeType == "DELETE";
}

std::vector<PasteboardEntry> X11WriteFormats::offered(const PasteboardSnapshot& snapshot) {
    std::vector<PasteboardEntry> entries;
    // By name: an owner may offer thousands.
    std::unordered_set<std::string_view> seen;
    for (const auto& item : snapshot) {
        for (const auto& entry : item.entries) {
            // Each with the owner's own type and unit, its bytes shared.
            if (!isMetaTarget(entry.type) && seen.insert(entry.type).second) {
                entries.push_back(entry);
            }
        }
    }
    return entries;
}

namespace {

const PasteboardEntry* find(const std::vector<PasteboardEntry>& entries, std::string_view type) {
    return X11ClipboardForms::find(entries, type);
}

}  // namespace

std::optional<Latin1Text> X11WriteFormats::latin1TextOf(
    const std::vector<PasteboardEntry>& offered) {
    const PasteboardEntry* latin1 = find(offered, "STRING");
    // Only a STRING-only owner needs converting; when UTF8_STRING is offered, forQt uses that
    // instead.
    if (latin1 == nullptr || find(offered, "UTF8_STRING") != nullptr) {
        return std::nullopt;
    }
    return Latin1Text{latin1->bytes, X11TargetPlan::latin1ToUtf8(latin1->bytes.str())};
}

// What Qt answers itself and what this program's own text fields paste comes
// from Qt's own data, where X11's text targets all derive from "text/plain".
// Where the owner offered them without it, its UTF-8 text stands in; where it
// offered both, UTF-8 readers get the owner's UTF8_STRING rather than a
// text/plain that may be cut to ASCII.
std::vector<PasteboardEntry> X11WriteFormats::forQt(std::vector<PasteboardEntry> entries,
                                                    const Latin1Text* known) {
    // TEXT is in whichever encoding its type names.
    const PasteboardEntry* text = find(entries, "TEXT");
    // An empty type is treated as UTF-8 below, as is UTF8_STRING; TEXT of any other type is not
    // used.
    const std::string textType = text == nullptr ? "" : text->dataType;
    std::optional<SharedBytes> utf8;
    // In order of preference: the owner's UTF8_STRING, then its STRING converted, then a UTF-8
    // TEXT.
    if (const PasteboardEntry* owners = find(entries, "UTF8_STRING")) {
        utf8 = owners->bytes;
    } else if (const PasteboardEntry* latin1 = find(entries, "STRING")) {
        // known is used only when its bytes are the very STRING bytes offered here, so a
        // conversion made for another snapshot is never taken.
        if (known != nullptr && latin1->bytes.shares(known->latin1)) {
            utf8 = known->utf8;
        } else if (latin1->bytes.size() <= maxConvertedBytes) {
            // Past maxConvertedBytes nothing is converted and utf8 stays empty, so entries come
            // back unchanged.
            utf8 = X11TargetPlan::latin1ToUtf8(latin1->bytes.str());
        }
    } else if (text != nullptr && (textType.empty() || textType == "UTF8_STRING")) {
        utf8 = text->bytes;
    }
    if (utf8) {
        const auto plain =
            std::find_if(entries.begin(), entries.end(),
                         [](const PasteboardEntry& e) { return e.type == mime::text; });
        // An existing text/plain is replaced in place, keeping its position; otherwise one is
        // appended.
        if (plain == entries.end()) {
            entries.push_back({std::string(mime::text), std::move(*utf8)});
        } else {
            *plain = {std::string(mime::text), std::move(*utf8)};
        }
    }
    return entries;
}

}  // namespace quillark
