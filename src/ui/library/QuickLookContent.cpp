#include "ui/library/QuickLookContent.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include "ui/common/ClipImage.h"
#include "ui/common/RegularFile.h"
#include "ui/common/SelectableTextView.h"

namespace quillark::ui {

namespace {

// Enough of the start of a file to tell its type by its content.
constexpr qint64 kSniffBytes = 4096;

QString iconOf(const QMimeType& type) {
    return type.iconName().isEmpty() ? type.genericIconName() : type.iconName();
}

}  // namespace

QuickLookContent QuickLookContent::inspect(const QString& path, QSize imageBound,
                                           qint64 maxTextBytes,
                                           const std::function<bool()>& superseded) {
    QuickLookContent content;
    if (superseded()) {
        return content;
    }
    const QMimeDatabase types;
    switch (RegularFile::kindOf(path)) {
        case RegularFile::Kind::missing:
            return content;
        case RegularFile::Kind::directory:
            content.mode = Mode::file;
            content.iconName = QStringLiteral("folder");
            content.directory = true;
            return content;
        case RegularFile::Kind::special:
            // A FIFO, socket or device: opening or reading it could wait forever.
            content.mode = Mode::file;
            content.iconName = QStringLiteral("text-x-generic");
            return content;
        case RegularFile::Kind::regular:
            break;
    }
    content.mode = Mode::file;
    content.regular = true;
    content.size = QFileInfo(path).size();
    const std::optional<QByteArray> head = RegularFile::read(path, kSniffBytes);
    const QMimeType type = head ? types.mimeTypeForFileNameAndData(path, *head)
                                : types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    content.iconName = iconOf(type);
    if (!head) {
        return content;
    }
    if (QImage image = ClipImage::decode(path, imageBound, superseded); !image.isNull()) {
        content.mode = Mode::image;
        content.image = std::move(image);
        return content;
    }
    if (superseded()) {
        return content;
    }
    if (type.inherits(QStringLiteral("text/plain"))) {
        if (const auto bytes = RegularFile::read(path, maxTextBytes)) {
            // A cut read may end inside a character: the text stops before it.
            const bool cut = bytes->size() >= maxTextBytes;
            content.text = SelectableTextView::displayText(
                std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())), cut);
            content.mode = Mode::text;
        }
    }
    return content;
}

}  // namespace quillark::ui
