#include "ui/panel/QuickPanel.h"

#include <QKeyEvent>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/panel/QuickSearchView.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quillark::ui {

QuickPanel::QuickPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("quickPanel"));
    setAccessibleName(QStringLiteral("Quillark Smart Search"));
    setWindowTitle(QStringLiteral("Quillark Smart Search"));
    setFixedSize(QuickSearchView::kWidth, QuickSearchView::kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    paintHold_.setSingleShot(true);
    paintHold_.setInterval(kPaintHold);
    connect(&paintHold_, &QTimer::timeout, this, &QuickPanel::releasePaint);
}

void QuickPanel::setContent(QWidget* content) {
    if (content_ != nullptr) {
        delete content_;
    }
    content_ = content;
    layout()->addWidget(content_);
}

void QuickPanel::holdPaintUntilActive() {
    if (isVisible()) {
        return;
    }
    setUpdatesEnabled(false);
    paintHold_.start();
}

void QuickPanel::releasePaint() {
    paintHold_.stop();
    if (!updatesEnabled()) {
        setUpdatesEnabled(true);
    }
}

void QuickPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        releasePaint();
    }
    QWidget::changeEvent(event);
    // Losing the focus closes the panel: a click elsewhere, another window
    // coming to the front, or a paste bringing back the application behind.
    // A popup menu of the panel's own does not take the activation away.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        close();
    }
}

void QuickPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    releasePaint();
#ifdef __GLIBC__
    // A search over large clips (a list of 100,000 files is megabytes of
    // text) leaves tens of megabytes freed but kept by the allocator's
    // per-thread arenas; give them back while nobody looks, once a read still
    // running at the close has had time to end. It takes a few milliseconds,
    // so not on the GUI thread.
    QTimer::singleShot(kTrimDelay, this, [this] {
        if (!isVisible()) {
            QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
        }
    });
#endif
}

void QuickPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickPanel::mousePressEvent(QMouseEvent* event) {
    // Dragged by its background.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

}  // namespace quillark::ui
