#include "ui/common/ClipConversions.h"

#include <QFileInfo>

#include "platform/RegularFileReader.h"
#include "ui/common/ClipImage.h"

namespace quillark::ui {

namespace {

constexpr const char* kPngType = "image/png";
// An X11 drag hands each form of its data over in one request, and the X
// server ends a connection that sends a request over its limit (16 MB with
// big requests): a larger form is left out of the drag. A larger image still
// drags as its file.
constexpr qsizetype kMaxDragFormatBytes = qsizetype{8} * 1024 * 1024;

std::optional<QUrl> parseURL(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QUrl localFile(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

bool readableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

std::unique_ptr<QMimeData> textData(const Clip& clip) {
    auto data = std::make_unique<QMimeData>();
    data->setText(QString::fromStdString(clip.text.value_or(std::string())));
    return data;
}

std::unique_ptr<QMimeData> linkData(const QUrl& url) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls({url});
    data->setText(url.toString());
    return data;
}

std::unique_ptr<QMimeData> fileData(const Clip& clip) {
    const auto files = clip.fileURLs();
    if (files.empty()) {
        return nullptr;
    }
    const QString path = QString::fromStdString(files.front().path());
    if (!readableFile(path)) {
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

std::unique_ptr<QMimeData> imageData(const Clip& clip, const std::optional<ImageStore>& store) {
    const auto file = ClipImage::fileURL(clip.imagePath, store);
    if (!file) {
        return nullptr;
    }
    // One open that never waits, checked and read through its own descriptor:
    // a FIFO put in the image's place would otherwise hold the GUI thread.
    RegularFileReader reader(file->string());
    if (!reader.opened()) {
        return nullptr;
    }
    auto data = std::make_unique<QMimeData>();
    data->setUrls({localFile(*file)});
    const auto limit = static_cast<std::size_t>(kMaxDragFormatBytes);
    if (const auto bytes = reader.read(limit + 1); bytes && bytes->size() <= limit) {
        data->setData(QString::fromLatin1(kPngType), QByteArray::fromStdString(*bytes));
    }
    return data;
}

// Nothing when no form is left: a drag that could deliver nothing is not begun.
std::unique_ptr<QMimeData> withinDragLimit(std::unique_ptr<QMimeData> data) {
    for (const QString& format : data->formats()) {
        if (data->data(format).size() > kMaxDragFormatBytes) {
            data->removeFormat(format);
        }
    }
    return data->formats().isEmpty() ? nullptr : std::move(data);
}

}  // namespace

std::optional<QUrl> ClipConversions::linkURL(const Clip& clip) {
    if (clip.kind != ClipKind::url) {
        return std::nullopt;
    }
    if (clip.url) {
        return parseURL(*clip.url);
    }
    if (clip.text) {
        return parseURL(*clip.text);
    }
    return std::nullopt;
}

std::unique_ptr<QMimeData> ClipConversions::itemProvider(const Clip& clip,
                                                         const std::optional<ImageStore>& store) {
    std::unique_ptr<QMimeData> data;
    switch (clip.kind) {
        case ClipKind::url:
            if (const auto url = linkURL(clip)) {
                data = linkData(*url);
            }
            break;
        case ClipKind::file:
            data = fileData(clip);
            break;
        case ClipKind::image:
            data = imageData(clip, store);
            break;
        case ClipKind::text:
        case ClipKind::rtf:
        case ClipKind::color:
            break;
    }
    return withinDragLimit(data ? std::move(data) : textData(clip));
}

std::optional<QUrl> ClipConversions::quickLookURL(const Clip& clip,
                                                  const std::optional<ImageStore>& store) {
    if (const auto image = ClipImage::fileURL(clip.imagePath, store)) {
        return localFile(*image);
    }
    const auto files = clip.fileURLs();
    if (files.empty()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(QString::fromStdString(files.front().path()));
}

}  // namespace quillark::ui
