#include "ui/settings/AppLabel.h"

#include <QCollator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

#include "ui/common/SymbolIcons.h"

namespace quillark::ui {
namespace {

constexpr int kIconSize = 18;

QIcon applicationIcon(const std::string& icon) {
    const QString name = QString::fromStdString(icon);
    if (name.isEmpty()) {
        return {};
    }
    if (name.startsWith('/')) {
        // A file icon that is gone would still make a (blank) icon.
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    }
    return QIcon::fromTheme(name);
}

}  // namespace

QString appDisplayName(const ApplicationCatalog& catalog, const std::string& bundleID) {
    const auto app = catalog.application(bundleID);
    if (!app) {
        return QString::fromStdString(bundleID);
    }
    return QString::fromStdString(app->name).remove(QStringLiteral(".app"));
}

bool appNameOrderedBefore(const ApplicationCatalog& catalog, const std::string& a,
                          const std::string& b) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(appDisplayName(catalog, a), appDisplayName(catalog, b)) < 0;
}

AppLabel::AppLabel(const ApplicationCatalog& catalog, const std::string& bundleID, QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), name_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon_);
    layout->addWidget(name_, 1);

    name_->setTextFormat(Qt::PlainText);
    name_->setText(appDisplayName(catalog, bundleID));
    const auto app = catalog.application(bundleID);
    const QIcon icon = app ? applicationIcon(app->icon) : QIcon();
    if (icon.isNull()) {
        SymbolIcons::apply(icon_, "app.dashed", kIconSize);
    } else {
        icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));
        icon_->setFixedSize(kIconSize, kIconSize);
        icon_->setProperty("appIcon", QString::fromStdString(app->icon));
    }
    icon_->setAccessibleName(QString());
}

QString AppLabel::name() const {
    return name_->text();
}

QString AppLabel::iconName() const {
    const QString symbol = SymbolIcons::symbolOf(icon_);
    return symbol.isEmpty() ? icon_->property("appIcon").toString() : symbol;
}

}  // namespace quillark::ui
