#include "TextImage.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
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

}  // namespace quillark::test
