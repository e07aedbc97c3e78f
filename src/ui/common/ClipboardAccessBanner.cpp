#include "ui/common/ClipboardAccessBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kSymbolSize = 16;
constexpr int kMaxLines = 2;
const QColor kOrange(255, 149, 0);

QColor blend(const QColor& base, const QColor& tint, qreal amount) {
    return QColor::fromRgbF(base.redF() + (tint.redF() - base.redF()) * amount,
                            base.greenF() + (tint.greenF() - base.greenF()) * amount,
                            base.blueF() + (tint.blueF() - base.blueF()) * amount);
}

}  // namespace

ClipboardAccessBanner::ClipboardAccessBanner(std::function<void()> openSettings, QWidget* parent)
    : QFrame(parent),
      openSettings_(std::move(openSettings)),
      icon_(new QLabel(this)),
      message_(new QLabel(this)),
      button_(new QPushButton(QStringLiteral("Open Privacy Settings\u2026"), this)) {
    setObjectName(QStringLiteral("clipboardAccessBanner"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);
    SymbolIcons::apply(icon_, "exclamationmark.triangle.fill", kSymbolSize);
    layout->addWidget(icon_);
    TextStyles::apply(message_, TextStyle::callout);
    message_->setWordWrap(true);
    message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * kMaxLines);
    layout->addWidget(message_, 1);
    layout->addSpacing(8);
    TextStyles::apply(button_, TextStyle::callout);
    button_->setObjectName(QStringLiteral("openPrivacySettings"));
    layout->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (openSettings_) {
            openSettings_();
        }
    });

    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, blend(palette.color(QPalette::Window), kOrange, 0.12));
    setPalette(palette);
    setAccessibleDescription(button_->text());
    setAccessBehavior(0);
}

std::optional<QString> ClipboardAccessBanner::message(int accessBehavior) {
    switch (accessBehavior) {
        case 0:
        case 2:
            return std::nullopt;
        case 1:
            return QStringLiteral(
                "Capture is off: the system would ask on every copy. Set Quillark to Allow.");
        default:
            return QStringLiteral("Capture is off: Quillark isn't allowed to read the clipboard.");
    }
}

void ClipboardAccessBanner::setAccessBehavior(int accessBehavior) {
    const auto text = message(accessBehavior);
    message_->setText(text.value_or(QString()));
    setAccessibleName(text.value_or(QString()));
    setVisible(text.has_value());
}

QString ClipboardAccessBanner::messageText() const {
    return message_->text();
}

}  // namespace quillark::ui
