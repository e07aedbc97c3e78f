#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace quillark::ui {

// What Quick Look shows of one file, worked out off the GUI thread: the
// image scaled to the window's screen, the start of a text file cut like the
// clip preview, or the facts for the icon page. Only regular files are ever
// opened, without waiting, and only as far as a bound.
struct QuickLookContent {
    enum class Mode { image, text, file, missing };

    Mode mode = Mode::missing;
    QImage image;
    QString text;
    QString iconName;  // the theme icon of the file's type
    qint64 size = -1;  // bytes; -1 for no size (a folder, a special file)
    bool regular = false;
    bool directory = false;

    // Reads `path`, at most `maxTextBytes` of a text; blocks on the file, so
    // call it off the GUI thread. Once `superseded` answers true (the window
    // asked for another file) it stops where it is, with nothing to show.
    static QuickLookContent inspect(const QString& path, QSize imageBound, qint64 maxTextBytes,
                                    const std::function<bool()>& superseded);
};

}  // namespace quillark::ui
