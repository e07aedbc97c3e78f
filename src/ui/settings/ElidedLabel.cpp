#include "ui/settings/ElidedLabel.h"

#include <QFontMetrics>

namespace quillark::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4,
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // Line breaks in a message would make a second line: show them as spaces.
    QString line = full_;
    line.replace('\n', ' ');
    setText(fontMetrics().elidedText(line, Qt::ElideRight, std::max(width(), 1)));
}

}  // namespace quillark::ui
