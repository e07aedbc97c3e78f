#pragma once

#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <vector>

#include "platform/Pasteboard.h"

namespace quillark {

// Clipboard contents of this program's own that share their bytes: handing
// them to the clipboard copies nothing, and a format becomes a QByteArray
// only when something asks Qt for it.
class SharedMimeData final : public QMimeData {
    Q_OBJECT

  public:
    // Formats under their MIME (or X11) names, first of a name wins.
    explicit SharedMimeData(std::vector<PasteboardEntry> entries);

    const std::vector<PasteboardEntry>& entries() const { return entries_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    const PasteboardEntry* find(const QString& mimeType) const;

    std::vector<PasteboardEntry> entries_;
};

}  // namespace quillark
