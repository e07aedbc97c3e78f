#include "ui/settings/SettingsView.h"

#include <QTabBar>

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
    addTab(general_, SymbolIcons::icon("gearshape"), tr("General"));
    addTab(privacy_, SymbolIcons::icon("hand.raised"), tr("Privacy"));
    addTab(history_, SymbolIcons::icon("clock.arrow.circlepath"), tr("History"));
    addTab(models_, SymbolIcons::icon("cpu"), tr("Models"));
    addTab(about_, SymbolIcons::icon("info.circle"), tr("About"));
    const char* symbols[] = {"gearshape", "hand.raised", "clock.arrow.circlepath", "cpu",
                             "info.circle"};
    for (int i = 0; i < count(); ++i) {
        tabBar()->setTabData(i, QString::fromLatin1(symbols[i]));
    }
    setFixedWidth(kWidth);
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, &SettingsView::fitTab);
    fitTab(currentIndex());
}

void SettingsView::fitTab(int) {
    updateGeometry();
    if (isWindow()) {
        adjustSize();
    }
}

QSize SettingsView::fitted(QSize page) const {
    const QMargins margins = contentsMargins();
    return {kWidth, tabBar()->sizeHint().height() + page.height() + margins.top() +
                        margins.bottom()};
}

QSize SettingsView::sizeHint() const {
    const QWidget* page = currentWidget();
    return fitted(page != nullptr ? page->sizeHint() : QSize());
}

QSize SettingsView::minimumSizeHint() const {
    const QWidget* page = currentWidget();
    return fitted(page != nullptr ? page->minimumSizeHint() : QSize());
}

}  // namespace quillark::ui
