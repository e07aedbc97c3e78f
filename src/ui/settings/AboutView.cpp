#include "ui/settings/AboutView.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {
namespace {

constexpr int kIconSize = 72;

QString textOr(const QVariantMap& info, const char* key) {
    const QVariant value = info.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("?");
}

QLabel* centred(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

QString AboutView::versionText(const QVariantMap& info) {
    return QStringLiteral("Version %1 (%2)").arg(textOr(info, "version"), textOr(info, "build"));
}

QVariantMap AboutView::buildInfo() {
    return {{QStringLiteral("version"), QStringLiteral(QUILLARK_VERSION)},
            {QStringLiteral("build"), QStringLiteral(QUILLARK_BUILD)}};
}

QString AboutView::credits() {
    const QStringList items = {
        tr("llama.cpp (MIT)"),        tr("EmbeddingGemma 2 weights (Apache 2.0)"),
        tr("Qt (LGPL 3.0)"),          tr("SQLite (public domain)"),
        tr("Tesseract (Apache 2.0)"), tr("OpenBLAS (BSD)"),
        tr("libcurl (curl licence)"),
    };
    QStringList head = items;
    const QString last = head.takeLast();
    return tr("Built with %1, and %2.").arg(head.join(QStringLiteral(", ")), last);
}

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);

    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) {
        SymbolIcons::apply(icon, "doc.on.clipboard", kIconSize);
    } else {
        icon->setPixmap(appIcon.pixmap(kIconSize, kIconSize));
    }
    icon->setAlignment(Qt::AlignHCenter);
    icon->setAccessibleName(QString());
    icon->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(icon);

    auto* name = centred(QStringLiteral("Quillark"), this);
    TextStyles::apply(name, TextStyle::title2);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name);

    auto* version = centred(versionText(buildInfo()), this);
    version->setObjectName(QStringLiteral("version"));
    TextStyles::setSecondary(version);
    layout->addWidget(version);

    layout->addSpacing(4);
    layout->addWidget(
        centred(tr("Clipboard history you search by meaning, entirely on this computer."), this));

    layout->addSpacing(12);
    auto* creditsLabel = centred(credits(), this);
    creditsLabel->setObjectName(QStringLiteral("credits"));
    TextStyles::apply(creditsLabel, TextStyle::caption);
    TextStyles::setSecondary(creditsLabel);
    layout->addWidget(creditsLabel);
    layout->addStretch();
}

}  // namespace quillark::ui
