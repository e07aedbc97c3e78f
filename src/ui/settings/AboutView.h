#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

namespace quillark::ui {

// The About tab: the application's icon, name, version and build, what it
// is, and the libraries it is built with.
class AboutView : public QWidget {
    Q_OBJECT

  public:
    explicit AboutView(QWidget* parent = nullptr);

    // "Version <version> (<build>)" from the keys "version" and "build"; a
    // value that is missing or not text shows as "?".
    static QString versionText(const QVariantMap& info);
    // This build's version and build number.
    static QVariantMap buildInfo();
    static QString credits();
};

}  // namespace quillark::ui
