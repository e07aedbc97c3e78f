/*
 * Fills out a write of this program with the forms X11 programs ask for: text copied into X11's
 * text targets, and a URI list given a UTF-16 link form. Each form is added only where the entries
 * lack it. The entries are taken by value and returned with the caller's entries first and any
 * added ones after them.
 */
#include "platform/linux/clipboard/X11ClipboardForms.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

#include "platform/linux/clipboard/MimeNames.h"

namespace quillark {
const PasteboardEntry* X11ClipboardForms::find(const std::vector<PasteboardEntry>& entries,
                                               std::string_view type) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const PasteboardEntry& e) { return e.type == type; });
    return it == entries.end() ? nullptr : &*it;
}

std::vector<PasteboardEntry> X11ClipboardForms::withTextTargets(
    std::vector<PasteboardEntry> entries) {
    const PasteboardEntry* text = find(entries, "text/plain;charset=utf-8");
    if (text == nullptr) {
        text = find(entries, "text/plain");
    }
    if (text == nullptr) {
        return entries;
    }
    const SharedBytes utf8 = text->bytes;
    // Collected apart and appended at the end, because `text` points into `entries`, and pushing
    // onto `entries` directly could reallocate it and leave that pointer dangling.
    std::vector<PasteboardEntry> added;
    if (find(entries, "UTF8_STRING") == nullptr) {
        added.push_back({"UTF8_STRING", utf8});
    }
    if (find(entries, "STRING") == nullptr) {
        const QString decoded = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        // Each character becomes one Latin-1 byte: "é" (two UTF-8 bytes) becomes one byte, while
        // "€" becomes '?'.
        added.push_back({"STRING", decoded.toLatin1().toStdString()});
    }
    if (find(entries, "TEXT") == nullptr) {
        added.push_back({"TEXT", utf8, "UTF8_STRING"});
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

std::vector<PasteboardEntry> X11ClipboardForms::withLinkForm(std::vector<PasteboardEntry> entries) {
    const PasteboardEntry* uris = find(entries, mime::uriList);
    if (uris == nullptr || find(entries, mime::mozUrl) != nullptr) {
        return entries;
    }
    std::string_view first(uris->bytes.data(), uris->bytes.size());
    first = first.substr(0, first.find_first_of("\r\n"));
    const QString link =
        QString::fromUtf8(first.data(), static_cast<qsizetype>(first.size())) + u'\n';
    // The UTF-16 code units as raw bytes in host order, two per unit: "a\n" gives four bytes.
    std::string bytes(reinterpret_cast<const char*>(link.utf16()),
                      static_cast<std::size_t>(link.size()) * sizeof(char16_t));
    entries.push_back({std::string(mime::mozUrl), std::move(bytes)});
    return entries;
}

}  // namespace quillark
