#include "ui/common/ElidedLabel.h"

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
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {
        fontMetrics().horizontalAdvance(line()) + margins.left() + margins.right() + 2 * margin(),
        QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4,
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

QString ElidedLabel::line() const {
    // Line breaks in a message would make a second line: show them as spaces.
    QString line = full_;
    line.replace('\n', ' ');
    return line;
}

void ElidedLabel::elide() {
    const int room = contentsRect().width() - 2 * margin();
    setText(fontMetrics().elidedText(line(), Qt::ElideRight, std::max(room, 1)));
}

}  // namespace quillark::ui
