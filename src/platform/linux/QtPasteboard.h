#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "platform/Pasteboard.h"

class QClipboard;

namespace quillark {

// The CLIPBOARD selection of X11 through QClipboard (never PRIMARY).
//
// X11 keeps no copy of what is copied: the owner serves it on request and
// takes it along when it exits. So every outside change is read whole (all
// its formats) the moment QClipboard reports it, and all reads answer from
// that copy; a clipboard emptied because its owner went away is not a change,
// but it reads as empty from then on. Must live on the GUI thread.
class QtPasteboard final : public QObject, public Pasteboard {
  public:
    explicit QtPasteboard(QClipboard* clipboard, QObject* parent = nullptr);

    std::int64_t changeCount() const override { return changeCount_; }
    std::vector<std::string> types() const override;
    std::optional<std::string> data(std::string_view type) const override;
    std::optional<std::vector<std::string>> filePaths() const override;
    std::int64_t write(const std::vector<PasteboardItem>& items) override;
    PasteboardSnapshot snapshot() const override;
    std::int64_t restore(const PasteboardSnapshot& snapshot) override;

    // The absolute local path a `file:` URI names: no host, "localhost" or
    // `hostName` (this machine's name; all compared without case). Nothing
    // for another host's file, a relative path or a malformed URI.
    static std::optional<std::string> localFilePath(std::string_view uri, const QString& hostName);

    // X11 selection targets that describe the selection rather than hold it.
    static bool isMetaTarget(std::string_view mimeType);

  private:
    void clipboardChanged();
    std::vector<PasteboardEntry> readClipboard() const;
    std::int64_t publish(std::vector<PasteboardEntry> entries);
    const std::string* raw(std::string_view mimeType) const;

    QClipboard* clipboard_;
    QString hostName_;
    // The formats of the clipboard in MIME names, as last read or written.
    std::vector<PasteboardEntry> entries_;
    std::int64_t changeCount_ = 0;
    bool writing_ = false;
};

}  // namespace quillark
