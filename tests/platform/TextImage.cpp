#include "TextImage.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <memory>
#include <stdexcept>

namespace quillark::test {

namespace {

void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "text-image";
    static char* argv[] = {name, nullptr};
    // Lives until the test program ends; QFont needs it for the font database.
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

void writeTextPng(const std::string& path, const std::vector<std::string>& lines, int width,
                  int height, bool transparent) {
    ensureGuiApplication();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(transparent ? Qt::transparent : Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font("DejaVu Sans");
        font.setPixelSize(32);
        painter.setFont(font);
        painter.setPen(Qt::black);
        int y = 60;
        for (const std::string& line : lines) {
            painter.drawText(40, y, QString::fromStdString(line));
            y += 60;
        }
    }
    if (!image.save(QString::fromStdString(path), "PNG")) {
        throw std::runtime_error("could not write " + path);
    }
}

namespace {

QColor colour(const Screenshot::Rgb& rgb) {
    return QColor(rgb[0], rgb[1], rgb[2]);
}

QBrush headerBrush(const Screenshot& picture, const QRect& area) {
    const QColor from = colour(picture.headerFrom);
    const QColor to = colour(picture.headerTo);
    QLinearGradient gradient;
    switch (picture.header) {
        case Screenshot::Header::none:
        case Screenshot::Header::flat:
            return QBrush(from);
        case Screenshot::Header::verticalGradient:
            gradient = QLinearGradient(area.topLeft(), area.bottomLeft());
            break;
        case Screenshot::Header::horizontalGradient:
            gradient = QLinearGradient(area.topLeft(), area.topRight());
            break;
        case Screenshot::Header::diagonalGradient:
            gradient = QLinearGradient(area.topLeft(), area.bottomRight());
            break;
    }
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return QBrush(gradient);
}

}  // namespace

void writeScreenshot(const std::string& path, const Screenshot& picture) {
    ensureGuiApplication();
    QFont font("DejaVu Sans");
    font.setPixelSize(picture.textPixels);
    const int lineHeight = picture.textPixels * 2;
    const int margin = picture.textPixels * 2;
    const int width = 640;
    const int headerHeight =
        picture.header == Screenshot::Header::none
            ? 0
            : margin + lineHeight * static_cast<int>(picture.headerLines.size()) + margin / 2;
    const int height =
        headerHeight + margin * 2 + lineHeight * static_cast<int>(picture.bodyLines.size());
    const bool dark = picture.theme == Screenshot::Theme::dark;

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        int y = margin;
        if (headerHeight > 0) {
            const QRect area(0, 0, width, headerHeight);
            painter.fillRect(area, headerBrush(picture, area));
            painter.setPen(picture.darkHeaderText ? QColor(20, 20, 20) : QColor(255, 255, 255));
            for (const std::string& line : picture.headerLines) {
                painter.drawText(margin, y + picture.textPixels, QString::fromStdString(line));
                y += lineHeight;
            }
            y = headerHeight + margin;
        }
        painter.setPen(dark ? QColor(220, 220, 220) : QColor(40, 40, 40));
        for (const std::string& line : picture.bodyLines) {
            painter.drawText(margin, y + picture.textPixels, QString::fromStdString(line));
            y += lineHeight;
        }
    }
    if (picture.scale != 1.0) {
        image = image.scaled(qRound(width * picture.scale), qRound(height * picture.scale),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const bool saved = picture.jpegQuality > 0
                           ? image.save(QString::fromStdString(path), "JPEG", picture.jpegQuality)
                           : image.save(QString::fromStdString(path), "PNG");
    if (!saved) {
        throw std::runtime_error("could not write " + path);
    }
}

namespace {

QImage panelsImage(int width, int height, Screenshot::Rgb page, const std::vector<Panel>& panels) {
    ensureGuiApplication();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour(page));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Panel& panel : panels) {
        const QRect area(panel.x, panel.y, panel.width, panel.height);
        painter.fillRect(area, colour(panel.fill));
        if (panel.frame) {
            painter.setPen(colour(*panel.frame));
            painter.drawRect(area.adjusted(0, 0, -1, -1));
        }
        QFont font(panel.monospace ? "DejaVu Sans Mono" : "DejaVu Sans");
        font.setPixelSize(panel.textPixels);
        painter.setFont(font);
        painter.setPen(colour(panel.ink));
        const int baseline = panel.y + panel.inset + QFontMetrics(font).ascent();
        painter.drawText(panel.x + panel.inset, baseline, QString::fromStdString(panel.text));
    }
    return image;
}

}  // namespace

void writePanelsPng(const std::string& path, int width, int height, Screenshot::Rgb page,
                    const std::vector<Panel>& panels) {
    if (!panelsImage(width, height, page, panels).save(QString::fromStdString(path), "PNG")) {
        throw std::runtime_error("could not write " + path);
    }
}

void writePanelsJpeg(const std::string& path, int width, int height, Screenshot::Rgb page,
                     const std::vector<Panel>& panels, int quality) {
    if (!panelsImage(width, height, page, panels)
             .save(QString::fromStdString(path), "JPEG", quality)) {
        throw std::runtime_error("could not write " + path);
    }
}

}  // namespace quillark::test
