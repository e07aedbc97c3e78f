#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/common/Contrast.h"

namespace quillark::test {

// A light and a dark desktop palette, for checking that what a view draws
// reads on both.
struct NamedPalette {
    std::string name;
    QPalette palette;
};

inline QPalette makePalette(QColor window, QColor base, QColor text, QColor highlight) {
    QPalette palette(text, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QColor placeholder = text;
    placeholder.setAlpha(128);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    return palette;
}

inline std::vector<NamedPalette> lightAndDarkPalettes() {
    return {
        {"light",
         makePalette(QColor(239, 239, 239), Qt::white, QColor(29, 29, 29), QColor(48, 140, 198))},
        {"dark", makePalette(QColor(45, 45, 45), QColor(30, 30, 30), QColor(230, 230, 230),
                             QColor(42, 130, 218))},
    };
}

// The most contrast any pixel inside `area` (device pixels) has against
// `background`: how well the shape drawn there can be made out.
inline double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    double best = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            best = std::max(best, ui::Contrast::ratio(image.pixelColor(x, y), background));
        }
    }
    return best;
}

}  // namespace quillark::test
