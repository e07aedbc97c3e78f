#include "ui/settings/SettingsView.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QWindow>

#include "ui/common/SymbolIcons.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/HistorySettingsView.h"
#include "ui/settings/ModelsSettingsView.h"
#include "ui/settings/PrivacySettingsView.h"

namespace quillark::ui {

namespace {

// A tab's scroller, which can keep a strip along its foot free of the page.
class PageScroller final : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    void setFootHeight(int height) { setViewportMargins(0, 0, 0, height); }
};

}  // namespace

SettingsView::SettingsView(AppModel& model, SettingsServices services, QWidget* parent)
    : QTabWidget(parent),
      general_(new GeneralSettingsView(model.settings(), services.shortcuts, services.loginItem,
                                       model.platform().accessibility,
                                       Logger(model.platform().log, LogCategory::app), this)),
      privacy_(new PrivacySettingsView(model.settings(), services.catalog, services.chooser,
                                       services.fileManager, services.dataDirectory, this)),
      history_(new HistorySettingsView(model, this)),
      models_(new ModelsSettingsView(model, this)),
      about_(new AboutView(this)),
      unsaved_(new QLabel(this)) {
    addPage(general_, "gearshape", tr("General"));
    addPage(privacy_, "hand.raised", tr("Privacy"));
    addPage(history_, "clock.arrow.circlepath", tr("History"));
    addPage(models_, "cpu", tr("Models"));
    addPage(about_, "info.circle", tr("About"));
    // In a strip below the page, there only while it applies: beside the
    // tabs it would take their room.
    unsaved_->setText(QString::fromUtf8(AppModel::settingsUnsavedText));
    unsaved_->setObjectName(QStringLiteral("settingsUnsaved"));
    unsaved_->setAccessibleName(unsaved_->text());
    unsaved_->setContentsMargins(8, 4, 8, 4);
    unsaved_->hide();
    const auto showUnsaved = [this, &model] { showUnsavedNotice(model.settingsUnsaved()); };
    connect(&model, &AppModel::settingsUnsavedChanged, this, showUnsaved);
    showUnsaved();
    setFixedWidth(kWidth);
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &SettingsView::fitContent);
    fitContent();
}

void SettingsView::addPage(QWidget* page, const char* symbol, const QString& title) {
    auto* scroller = new PageScroller(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    // No stop of its own for Tab: it shows no focus, and Tab into a control
    // scrolls that control into view.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidget(page);
    // A page's layout asks for this event whenever what it holds changes size.
    page->installEventFilter(this);
    scroller->installEventFilter(this);
    const int index = addTab(scroller, SymbolIcons::icon(symbol), title);
    tabBar()->setTabData(index, QString::fromLatin1(symbol));
}

QWidget* SettingsView::currentPage() const {
    const auto* scroller = qobject_cast<QScrollArea*>(currentWidget());
    return scroller != nullptr ? scroller->widget() : nullptr;
}

void SettingsView::setCurrentPage(QWidget* page) {
    for (int i = 0; i < count(); ++i) {
        const auto* scroller = qobject_cast<QScrollArea*>(widget(i));
        if (scroller != nullptr && scroller->widget() == page) {
            setCurrentIndex(i);
            return;
        }
    }
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched == currentPage()) {
        fitSoon();
    }
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        watched == currentWidget()) {
        placeUnsavedNotice();
    }
    return QTabWidget::eventFilter(watched, event);
}

int SettingsView::unsavedNoticeHeight() const {
    return unsaved_->isHidden() ? 0 : unsaved_->sizeHint().height();
}

void SettingsView::showUnsavedNotice(bool shown) {
    unsaved_->setVisible(shown);
    for (int i = 0; i < count(); ++i) {
        if (auto* scroller = dynamic_cast<PageScroller*>(widget(i))) {
            scroller->setFootHeight(unsavedNoticeHeight());
        }
    }
    placeUnsavedNotice();
    fitContent();
}

void SettingsView::placeUnsavedNotice() {
    const QWidget* scroller = currentWidget();
    if (unsaved_->isHidden() || scroller == nullptr) {
        return;
    }
    const int height = unsavedNoticeHeight();
    const QPoint foot = scroller->mapTo(this, QPoint(0, scroller->height() - height));
    unsaved_->setGeometry(QRect(foot, QSize(scroller->width(), height)));
    unsaved_->raise();
}

void SettingsView::fitSoon() {
    // Rows are often added several in one go: one resize after the last.
    if (fitPending_) {
        return;
    }
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
        fitPending_ = false;
        fitContent();
    });
}

void SettingsView::fitContent() {
    updateGeometry();
    if (!isWindow()) {
        return;
    }
    QSize size = sizeHint();
    const QMargins frame = frameMarginsOnScreen();
    if (const QScreen* screen = this->screen()) {
        size.setHeight(std::min(
            size.height(), screen->availableGeometry().height() - frame.top() - frame.bottom()));
    }
    resize(size);
    keepFrameOnScreen();
}

QMargins SettingsView::frameMarginsOnScreen() const {
    const QWindow* window = windowHandle();
    if (window != nullptr && isVisible()) {
        return window->frameMargins();
    }
    // The frame the window manager adds is not known before the window
    // shows; keep a margin for it.
    constexpr int kFrameAllowance = 48;
    return {0, kFrameAllowance, 0, 0};
}

void SettingsView::keepFrameOnScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr || !isVisible()) {
        return;
    }
    // Not every window manager moves a window that grows past the screen's
    // edge back into view.
    const QRect room = screen->availableGeometry();
    const QRect frame = geometry().marginsAdded(frameMarginsOnScreen());
    QPoint place = frame.topLeft();
    place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - frame.width())));
    place.setY(std::max(room.top(), std::min(place.y(), room.bottom() + 1 - frame.height())));
    if (place != frame.topLeft()) {
        move(place);
    }
}

QSize SettingsView::fitted(int pageHeight) const {
    const QMargins margins = contentsMargins();
    return {kWidth, tabBar()->sizeHint().height() + pageHeight + unsavedNoticeHeight() +
                        margins.top() + margins.bottom()};
}

QSize SettingsView::sizeHint() const {
    const QWidget* page = currentPage();
    if (page == nullptr) {
        return fitted(0);
    }
    // Wrapped texts are as tall as the page's width makes them, not as their
    // own size hint guesses.
    const QMargins margins = contentsMargins();
    const int width = kWidth - margins.left() - margins.right();
    return fitted(page->hasHeightForWidth() ? page->heightForWidth(width)
                                            : page->sizeHint().height());
}

QSize SettingsView::minimumSizeHint() const {
    const QWidget* page = currentPage();
    return fitted(page != nullptr ? page->minimumSizeHint().height() : 0);
}

}  // namespace quillark::ui
