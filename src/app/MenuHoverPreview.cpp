#include "app/MenuHoverPreview.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include "app/MenuBarMenu.h"
#include "app/PreviewPlacement.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/ClipPreview.h"

namespace quillark {
namespace {

constexpr int kCornerRadius = 10;
constexpr int kHintPadding = 10;

QRectF visibleFrameFor(const QRectF& menu) {
    QList<QRectF> frames;
    QList<QRectF> available;
    for (QScreen* screen : QGuiApplication::screens()) {
        frames.append(screen->geometry());
        available.append(screen->availableGeometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return PreviewPlacement::visibleFrame(
        menu, frames, available, primary ? QRectF(primary->availableGeometry()) : QRectF());
}

}  // namespace

MenuHoverPreview::MenuHoverPreview(AppModel& model, ClipLookup lookup)
    : model_(model), lookup_(std::move(lookup)), images_(new ui::ClipImageLoader(this)) {
    qApp->installEventFilter(this);
}

MenuHoverPreview::~MenuHoverPreview() {
    qApp->removeEventFilter(this);
}

QString MenuHoverPreview::hint(const Clip& clip) {
    return clip.pinned ? QStringLiteral("Alt-click to unpin") : QStringLiteral("Alt-click to pin");
}

QWidget& MenuHoverPreview::panel() {
    if (!panel_) {
        // A tooltip window may show while the open menu holds the pointer and keyboard grab.
        panel_ = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                        Qt::WindowDoesNotAcceptFocus |
                                                        Qt::WindowTransparentForInput);
        panel_->setAttribute(Qt::WA_ShowWithoutActivating);
        panel_->setObjectName("menuHoverPreview");
        panel_->setAutoFillBackground(true);
        panel_->setBackgroundRole(QPalette::Window);
        panel_->setFixedSize(static_cast<int>(PreviewPlacement::kWidth),
                             static_cast<int>(PreviewPlacement::kHeight));
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(panel_->rect()), kCornerRadius, kCornerRadius);
        panel_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        auto* content = new QVBoxLayout(panel_.get());
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(0);
        preview_ = new ui::ClipPreview;
        preview_->setImageLoader(images_);
        content->addWidget(preview_, 1);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        content->addWidget(divider);
        hint_ = new QLabel;
        hint_->setObjectName("hint");
        hint_->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = hint_->font();
        caption.setPixelSize(10);
        hint_->setFont(caption);
        hint_->setContentsMargins(kHintPadding, kHintPadding, kHintPadding, kHintPadding);
        content->addWidget(hint_);
    }
    return *panel_;
}

bool MenuHoverPreview::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (menu == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            adopt(menu);
            break;
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Leave:
            if (menu == adopted_) {
                // After the menu has handled the event, so the highlight has moved.
                QMetaObject::invokeMethod(
                    this, [this, m = QPointer<QMenu>(menu)] { highlightChanged(m); },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
    }
    return false;
}

void MenuHoverPreview::adopt(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    if (menu == adopted_ || actions.isEmpty() ||
        actions.last()->text() != MenuBarMenu::kQuitTitle) {
        return;
    }
    adopted_ = menu;
    connect(menu, &QMenu::hovered, this, [this, menu] { highlightChanged(menu); });
    connect(menu, &QMenu::aboutToHide, this, &MenuHoverPreview::hide);
}

void MenuHoverPreview::highlightChanged(QMenu* menu) {
    if (menu == nullptr || !menu->isVisible()) {
        hide();
        return;
    }
    const std::optional<Clip> clip = lookup_ ? lookup_(menu->activeAction()) : std::nullopt;
    if (!clip) {
        hide();
        return;
    }
    if (shown_ != clip || !panel().isVisible()) {
        show(*clip, *menu);
    }
}

void MenuHoverPreview::show(const Clip& clip, const QMenu& menu) {
    QWidget& window = panel();
    std::optional<ImageStore> store;
    if (const ImageStore* shared = model_.imageStore()) {
        store = *shared;
    }
    preview_->setClip(clip, store);
    hint_->setText(hint(clip));

    const QRectF menuFrame(menu.geometry());
    const QRectF frame = PreviewPlacement::frame(menuFrame, visibleFrameFor(menuFrame));
    window.move(frame.topLeft().toPoint());
    window.show();
    shown_ = clip;
}

void MenuHoverPreview::hide() {
    if (panel_) {
        panel_->hide();
    }
    shown_.reset();
}

}  // namespace quillark
