#include "ui/common/SymbolIcons.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStyle>
#include <array>

namespace quillark::ui {

namespace {

struct Symbol {
    std::string_view name;
    std::array<const char*, 3> themeNames;
    QStyle::StandardPixmap fallback;
};

// The symbol names the views use -> freedesktop icon names (first found wins) and
// the Qt icon used when the theme has none of them.
constexpr std::array kSymbols = {
    Symbol{
        "text.alignleft", {"format-justify-left", "text-x-generic", nullptr}, QStyle::SP_FileIcon},
    Symbol{
        "text.quote", {"format-text-blockquote", "text-x-generic", nullptr}, QStyle::SP_FileIcon},
    Symbol{"doc.richtext",
           {"x-office-document", "text-richtext", "text-x-generic"},
           QStyle::SP_FileIcon},
    Symbol{"link", {"insert-link", "emblem-web", "text-html"}, QStyle::SP_DriveNetIcon},
    Symbol{"photo", {"image-x-generic", "applications-graphics", nullptr}, QStyle::SP_DesktopIcon},
    Symbol{"doc", {"text-x-generic", "x-office-document", "unknown"}, QStyle::SP_FileIcon},
    Symbol{"doc.on.doc", {"edit-copy", nullptr, nullptr}, QStyle::SP_FileIcon},
    Symbol{"doc.on.clipboard", {"edit-paste", nullptr, nullptr}, QStyle::SP_FileDialogContentsView},
    Symbol{"paintpalette",
           {"applications-graphics", "preferences-desktop-color", nullptr},
           QStyle::SP_DesktopIcon},
    Symbol{"pin", {"view-pin", "pin", "emblem-important"}, QStyle::SP_DialogApplyButton},
    Symbol{"pin.fill", {"view-pin", "pin", "emblem-important"}, QStyle::SP_DialogApplyButton},
    Symbol{"pin.slash", {"view-pin", "pin", "emblem-important"}, QStyle::SP_DialogDiscardButton},
    Symbol{"tray.full", {"mail-inbox", "folder", nullptr}, QStyle::SP_DirIcon},
    Symbol{"magnifyingglass",
           {"edit-find", "system-search", nullptr},
           QStyle::SP_FileDialogContentsView},
    Symbol{"sparkle.magnifyingglass",
           {"edit-find", "system-search", nullptr},
           QStyle::SP_FileDialogContentsView},
    Symbol{"exclamationmark.triangle.fill",
           {"dialog-warning", nullptr, nullptr},
           QStyle::SP_MessageBoxWarning},
    Symbol{
        "info.circle", {"dialog-information", nullptr, nullptr}, QStyle::SP_MessageBoxInformation},
    Symbol{"checkmark.circle.fill",
           {"emblem-ok", "emblem-default", "emblem-ok-symbolic"},
           QStyle::SP_DialogApplyButton},
    Symbol{"checkmark.seal.fill",
           {"emblem-default", "emblem-ok", "emblem-ok-symbolic"},
           QStyle::SP_DialogApplyButton},
    Symbol{"minus.circle.fill",
           {"list-remove", "emblem-unreadable", nullptr},
           QStyle::SP_DialogCancelButton},
    Symbol{"calendar",
           {"x-office-calendar", "office-calendar", nullptr},
           QStyle::SP_FileDialogDetailedView},
    Symbol{"clock.arrow.circlepath",
           {"document-open-recent", nullptr, nullptr},
           QStyle::SP_BrowserReload},
    Symbol{"square.stack", {"edit-copy", nullptr, nullptr}, QStyle::SP_FileDialogListView},
    Symbol{
        "square.grid.2x2", {"view-grid", "view-app-grid", nullptr}, QStyle::SP_FileDialogListView},
    Symbol{"list.bullet",
           {"view-list", "view-list-symbolic", nullptr},
           QStyle::SP_FileDialogDetailedView},
    Symbol{"line.3.horizontal.decrease",
           {"view-filter", nullptr, nullptr},
           QStyle::SP_FileDialogDetailedView},
    Symbol{
        "arrow.up.arrow.down", {"view-sort-ascending", "view-sort", nullptr}, QStyle::SP_ArrowDown},
    Symbol{"arrow.down.circle", {"go-down", "download", nullptr}, QStyle::SP_ArrowDown},
    Symbol{"trash", {"user-trash", "edit-delete", nullptr}, QStyle::SP_TrashIcon},
    Symbol{"gearshape", {"preferences-system", "emblem-system", nullptr}, QStyle::SP_ComputerIcon},
    Symbol{"lock.shield", {"security-high", "channel-secure", nullptr}, QStyle::SP_VistaShield},
    Symbol{"hand.raised", {"security-medium", "dialog-password", nullptr}, QStyle::SP_VistaShield},
    Symbol{"hand.point.up.left", {"input-mouse", nullptr, nullptr}, QStyle::SP_ArrowUp},
    Symbol{
        "camera.viewfinder", {"camera-photo", "image-x-generic", nullptr}, QStyle::SP_DesktopIcon},
    Symbol{"menubar.rectangle",
           {"preferences-desktop", "video-display", nullptr},
           QStyle::SP_TitleBarMenuButton},
    Symbol{"app",
           {"application-x-executable", "application-x-generic", nullptr},
           QStyle::SP_DesktopIcon},
    Symbol{"app.dashed",
           {"application-x-executable", "application-x-generic", nullptr},
           QStyle::SP_DesktopIcon},
};

const Symbol* find(std::string_view name) {
    for (const Symbol& symbol : kSymbols) {
        if (symbol.name == name) {
            return &symbol;
        }
    }
    return nullptr;
}

QIcon fallbackIcon(QStyle::StandardPixmap pixmap) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(pixmap) : QIcon();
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
    const Symbol* entry = find(symbol);
    return fallbackIcon(entry ? entry->fallback : QStyle::SP_FileIcon);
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
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor")) {
        return;
    }
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (QDir(path + QLatin1String("/Adwaita")).exists()) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
    }
}

}  // namespace quillark::ui
