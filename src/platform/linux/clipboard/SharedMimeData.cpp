/*
 * Serves a fixed list of entries to Qt. formats() names each type once, in list order. hasFormat
 * and retrieveData both look a type up with find, which returns the first entry of that name, so a
 * later entry under the same name is neither listed again nor ever returned.
 */
#include "platform/linux/clipboard/SharedMimeData.h"

#include <QByteArray>

#include <string_view>
#include <unordered_set>
#include <utility>

namespace quillark {

SharedMimeData::SharedMimeData(std::vector<PasteboardEntry> entries)
    : entries_(std::move(entries)) {}

const PasteboardEntry* SharedMimeData::find(const QString& mimeType) const {
    // Converted once for each lookup and then compared byte for byte, so case matters.
    const std::string name = mimeType.toStdString();
    for (const auto& entry : entries_) {
        if (entry.type == name) {
            return &entry;
        }
    }
    return nullptr;
}

QStringList SharedMimeData::formats() const {
    QStringList names;
    std::unordered_set<std::string_view> seen;
    for (const auto& entry : entries_) {
        if (seen.insert(entry.type).second) {
            names.push_back(QString::fromStdString(entry.type));
        }
    }
    return names;
}

bool SharedMimeData::hasFormat(const QString& mimeType) const {
    return find(mimeType) != nullptr;
}

QVariant SharedMimeData::retrieveData(const QString& mimeType, QMetaType) const {
    const PasteboardEntry* entry = find(mimeType);
    if (entry == nullptr) {
        return {};
    }
    return QByteArray(entry->bytes.data(), static_cast<qsizetype>(entry->bytes.size()));
}

}  // namespace quillark
