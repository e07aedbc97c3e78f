#include "ui/settings/SettingsView.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>

#include "ui/common/SymbolIcons.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/GeneralSettingsView.h"
#include "ui/settings/HistorySettingsView.h"
#include "ui/settings/ModelsSettingsView.h"
#include "ui/settings/PrivacySettingsView.h"

namespace quillark::ui {

SettingsView::SettingsView(AppModel& model, SettingsServices services, QWidget* parent)
    : QTabWidget(parent),
      general_(new GeneralSettingsView(model.settings(), services.shortcuts, services.loginItem,
                                       model.platform().accessibility,
                                       Logger(model.platform().log, LogCategory::app), this)),
      privacy_(new PrivacySettingsView(model.settings(), services.catalog, services.chooser,
                                       services.fileManager, services.dataDirectory, this)),
      history_(new HistorySettingsView(model, this)),
      models_(new ModelsSettingsView(model, this)),
      about_(new AboutView(this)) {
    addPage(general_, "gearshape", tr("General"));
    addPage(privacy_, "hand.raised", tr("Privacy"));
    addPage(history_, "clock.arrow.circlepath", tr("History"));
    addPage(models_, "cpu", tr("Models"));
    addPage(about_, "info.circle", tr("About"));
    // Short, to leave the tabs their room; the tooltip says the rest.
    unsaved_ = new QLabel(tr("Not saved"), this);
    unsaved_->setObjectName(QStringLiteral("settingsUnsaved"));
    unsaved_->setToolTip(QString::fromUtf8(AppModel::settingsUnsavedText));
    unsaved_->setAccessibleName(unsaved_->toolTip());
    unsaved_->setContentsMargins(0, 0, 6, 0);
    unsaved_->hide();
    const auto showUnsaved = [this, &model] {
        // Beside the tabs only while it shows, so it never takes their room otherwise.
        const bool unsaved = model.settingsUnsaved();
        setCornerWidget(unsaved ? unsaved_ : nullptr, Qt::TopRightCorner);
        unsaved_->setVisible(unsaved);
    };
    connect(&model, &AppModel::settingsUnsavedChanged, this, showUnsaved);
    showUnsaved();
    setFixedWidth(kWidth);
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &SettingsView::fitContent);
    fitContent();
}

void SettingsView::addPage(QWidget* page, const char* symbol, const QString& title) {
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    // A page's layout asks for this event whenever what it holds changes size.
    page->installEventFilter(this);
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
    return QTabWidget::eventFilter(watched, event);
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
    if (const QScreen* screen = this->screen()) {
        // The frame the window manager adds is not known before the window
        // shows; keep a margin for it.
        constexpr int kFrameAllowance = 48;
        size.setHeight(
            std::min(size.height(), screen->availableGeometry().height() - kFrameAllowance));
    }
    resize(size);
}

QSize SettingsView::fitted(QSize page) const {
    const QMargins margins = contentsMargins();
    return {kWidth,
            tabBar()->sizeHint().height() + page.height() + margins.top() + margins.bottom()};
}

QSize SettingsView::sizeHint() const {
    const QWidget* page = currentPage();
    return fitted(page != nullptr ? page->sizeHint() : QSize());
}

QSize SettingsView::minimumSizeHint() const {
    const QWidget* page = currentPage();
    return fitted(page != nullptr ? page->minimumSizeHint() : QSize());
}

}  // namespace quillark::ui
