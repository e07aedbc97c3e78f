#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QFile;

namespace quillark::ui {

// Files the windows read for display. A FIFO, a device or a socket would block
// open(2) or never end, so only regular files are opened, without waiting, and
// every read has a bound.
class RegularFile {
  public:
    enum class Kind { missing, regular, directory, special };

    // What `path` names (links followed); one stat, never an open.
    static Kind kindOf(const QString& path);
    // Opens `path` read-only into `file` when it is a regular file; the open
    // never waits and the kind is checked again on the open descriptor.
    static bool open(const QString& path, QFile& file);
    // At most `maxBytes` from the start of a regular file; none when it is not
    // one or cannot be read.
    static std::optional<QByteArray> read(const QString& path, qint64 maxBytes);
};

}  // namespace quillark::ui
