#include "ui/common/SymbolIcons.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <algorithm>
#include <array>

// The resources of a static library are dropped by the linker unless code
// that is linked in asks for them; this file is what uses them.
static void registerShippedIcons() {
    Q_INIT_RESOURCE(symbols);
}

namespace quillark::ui {

namespace {

struct Symbol {
    std::string_view name;
    std::array<const char*, 3> themeNames;
};

// The symbol names the views use -> freedesktop icon names of the same meaning
// (first found wins). A symbol no theme has a name for is drawn with the icon
// we ship under its own name (data/symbols, drawn by tools/make-symbol-icons.py).
constexpr std::array kSymbols = {
    Symbol{"text.alignleft", {"format-justify-left", nullptr, nullptr}},
    Symbol{"text.quote", {"format-text-blockquote", nullptr, nullptr}},
    Symbol{"doc.richtext", {"x-office-document", "text-richtext", nullptr}},
    Symbol{"link", {"insert-link", "emblem-web", nullptr}},
    Symbol{"photo", {"image-x-generic", nullptr, nullptr}},
    Symbol{"doc", {"text-x-generic", nullptr, nullptr}},
    Symbol{"doc.on.doc", {"edit-copy", nullptr, nullptr}},
    Symbol{"doc.on.clipboard", {"edit-paste", nullptr, nullptr}},
    Symbol{"paintpalette", {"applications-graphics", "preferences-desktop-color", nullptr}},
    Symbol{"pin", {"view-pin", nullptr, nullptr}},
    Symbol{"pin.fill", {"view-pin", nullptr, nullptr}},
    Symbol{"pin.slash", {"view-unpin", nullptr, nullptr}},
    Symbol{"tray.full", {"mail-inbox", nullptr, nullptr}},
    Symbol{"magnifyingglass", {"edit-find", "system-search", nullptr}},
    Symbol{"sparkle.magnifyingglass", {"system-search", "edit-find", nullptr}},
    Symbol{"exclamationmark.triangle.fill", {"dialog-warning", nullptr, nullptr}},
    Symbol{"info.circle", {"dialog-information", nullptr, nullptr}},
    Symbol{"checkmark.circle.fill", {"emblem-ok", "emblem-default", nullptr}},
    Symbol{"checkmark.seal.fill", {"emblem-default", "emblem-ok", nullptr}},
    Symbol{"minus.circle.fill", {"list-remove", nullptr, nullptr}},
    Symbol{"calendar", {"x-office-calendar", "office-calendar", nullptr}},
    Symbol{"clock.arrow.circlepath", {"document-open-recent", nullptr, nullptr}},
    Symbol{"square.stack", {"edit-copy", nullptr, nullptr}},
    Symbol{"square.grid.2x2", {"view-grid", "view-app-grid", nullptr}},
    Symbol{"list.bullet", {"view-list", nullptr, nullptr}},
    Symbol{"line.3.horizontal.decrease", {"view-filter", nullptr, nullptr}},
    Symbol{"arrow.up.arrow.down", {"view-sort-ascending", "view-sort", nullptr}},
    Symbol{"arrow.down.circle", {"go-down", "download", nullptr}},
    Symbol{"trash", {"user-trash", "edit-delete", nullptr}},
    Symbol{"gearshape", {"preferences-system", "emblem-system", nullptr}},
    Symbol{"lock.shield", {"security-high", nullptr, nullptr}},
    Symbol{"hand.raised", {nullptr, nullptr, nullptr}},
    Symbol{"hand.point.up.left", {nullptr, nullptr, nullptr}},
    Symbol{"camera.viewfinder", {"camera-photo", nullptr, nullptr}},
    Symbol{"menubar.rectangle", {nullptr, nullptr, nullptr}},
    Symbol{"app", {"application-x-executable", "application-x-generic", nullptr}},
    Symbol{"app.dashed", {nullptr, nullptr, nullptr}},
    Symbol{"cpu", {"cpu", nullptr, nullptr}},
};

// The symbols drawn with colours of their own, which a tint would erase.
constexpr std::array<std::string_view, 4> kColouredSymbols = {
    "exclamationmark.triangle.fill",
    "checkmark.circle.fill",
    "checkmark.seal.fill",
    "minus.circle.fill",
};

// What an unknown symbol shows: a placeholder, never a picture of something else.
constexpr std::string_view kUnknownSymbol = "app.dashed";

// The theme installed with the application's packages, for symbols the
// desktop's own theme lacks.
const QString kFallbackTheme = QStringLiteral("Adwaita");

const Symbol* find(std::string_view name) {
    for (const Symbol& symbol : kSymbols) {
        if (symbol.name == name) {
            return &symbol;
        }
    }
    return nullptr;
}

QIcon shippedIcon(std::string_view symbol) {
    const QString name = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
    QIcon icon;
    for (const int size : {32, 64}) {
        icon.addFile(QStringLiteral(":/symbols/%1-%2.png").arg(name).arg(size), QSize(size, size));
    }
    return icon;
}

// Where the freedesktop themes live; Qt looks only in its resources under
// some platforms (offscreen, a bare X session).
QStringList standardIconFolders() {
    QStringList folders;
    folders << QDir::homePath() + QStringLiteral("/.icons");
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders << data + QStringLiteral("/icons");
    }
    return folders;
}

void keepName(QObject* object, std::string_view symbol) {
    object->setProperty(SymbolIcons::kProperty,
                        QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())));
}

}  // namespace

QStringList SymbolIcons::themeNames(std::string_view symbol) {
    QStringList names;
    if (const Symbol* entry = find(symbol)) {
        for (const char* name : entry->themeNames) {
            if (name != nullptr) {
                names << QString::fromLatin1(name);
            }
        }
    }
    return names;
}

QIcon SymbolIcons::icon(std::string_view symbol) {
    ensureTheme();
    for (const QString& name : themeNames(symbol)) {
        if (QIcon::hasThemeIcon(name)) {
            return QIcon::fromTheme(name);
        }
    }
    return shippedIcon(find(symbol) != nullptr ? symbol : kUnknownSymbol);
}

QIcon SymbolIcons::shipped(std::string_view symbol) {
    ensureTheme();
    return find(symbol) != nullptr ? shippedIcon(symbol) : QIcon();
}

QPixmap SymbolIcons::tinted(std::string_view symbol, int size, qreal ratio, const QColor& ink) {
    if (find(symbol) == nullptr || std::find(kColouredSymbols.begin(), kColouredSymbols.end(),
                                             symbol) != kColouredSymbols.end()) {
        return icon(symbol).pixmap(QSize(size, size), ratio);
    }
    // Rows repaint often and each asks again; the tinted picture is kept.
    const QString key =
        QStringLiteral("quillark-symbol:%1:%2:%3:%4")
            .arg(QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())))
            .arg(size)
            .arg(ratio)
            .arg(ink.rgba());
    QPixmap picture;
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    picture = shipped(symbol).pixmap(QSize(size, size), ratio);
    {
        // Our drawings are one ink on a clear ground: the ink's coverage keeps
        // the shape, the colour becomes `ink`.
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), picture.deviceIndependentSize()), ink);
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

std::vector<std::string_view> SymbolIcons::symbols() {
    std::vector<std::string_view> names;
    for (const Symbol& symbol : kSymbols) {
        names.push_back(symbol.name);
    }
    return names;
}

void SymbolIcons::apply(QLabel* label, std::string_view symbol, int size) {
    keepName(label, symbol);
    const qreal ratio = label->devicePixelRatioF();
    label->setPixmap(icon(symbol).pixmap(QSize(size, size), ratio));
}

void SymbolIcons::apply(QAbstractButton* button, std::string_view symbol) {
    keepName(button, symbol);
    button->setIcon(icon(symbol));
}

void SymbolIcons::apply(QAction* action, std::string_view symbol) {
    keepName(action, symbol);
    action->setIcon(icon(symbol));
}

QString SymbolIcons::symbolOf(const QObject* object) {
    return object ? object->property(kProperty).toString() : QString();
}

void SymbolIcons::ensureTheme() {
    static const bool ready = [] {
        registerShippedIcons();
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : standardIconFolders()) {
            if (!paths.contains(folder) && QDir(folder).exists()) {
                paths << folder;
            }
        }
        QIcon::setThemeSearchPaths(paths);
        const bool installed = std::any_of(paths.begin(), paths.end(), [](const QString& path) {
            return QFileInfo::exists(path + QLatin1Char('/') + kFallbackTheme +
                                     QStringLiteral("/index.theme"));
        });
        if (installed) {
            QIcon::setFallbackThemeName(kFallbackTheme);
            if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
                QIcon::setThemeName(kFallbackTheme);
            }
        }
        return true;
    }();
    (void)ready;
}

}  // namespace quillark::ui
