#include "ui/common/RegularFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>

#include "platform/RegularFileReader.h"

namespace quillark::ui {

RegularFile::Kind RegularFile::kindOf(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return Kind::missing;
    }
    if (S_ISREG(status.st_mode)) {
        return Kind::regular;
    }
    return S_ISDIR(status.st_mode) ? Kind::directory : Kind::special;
}

bool RegularFile::open(const QString& path, QFile& file) {
    if (path.isEmpty()) {
        return false;
    }
    RegularFileReader reader(QFile::encodeName(path).toStdString());
    const int fd = reader.release();
    if (fd < 0) {
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> RegularFile::read(const QString& path, qint64 maxBytes) {
    QFile file;
    if (!open(path, file)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(std::max<qint64>(0, maxBytes));
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace quillark::ui
