#pragma once

#include <QString>
#include <QWidget>
#include <cstdlib>

namespace quillark::test {

// Saves a picture of a widget under $QUILLARK_GRAB_DIR (when set) for a person
// to look at; tests never compare pixels.
inline void grabForReview(QWidget& widget, const char* name) {
    const char* dir = std::getenv("QUILLARK_GRAB_DIR");
    if (dir == nullptr) {
        return;
    }
    widget.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                       QStringLiteral(".png"));
}

}  // namespace quillark::test
