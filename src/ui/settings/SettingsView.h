#pragma once

#include <QTabWidget>

#include "model/AppModel.h"
#include "ui/settings/SettingsServices.h"

namespace quillark::ui {

class GeneralSettingsView;
class PrivacySettingsView;
class HistorySettingsView;
class ModelsSettingsView;
class AboutView;

// The settings window's content: the General, Privacy, History, Models and
// About tabs, 500 wide, as tall as the tab shown.
class SettingsView : public QTabWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 500;

    SettingsView(AppModel& model, SettingsServices services, QWidget* parent = nullptr);

    GeneralSettingsView* general() const { return general_; }
    PrivacySettingsView* privacy() const { return privacy_; }
    HistorySettingsView* history() const { return history_; }
    ModelsSettingsView* models() const { return models_; }
    AboutView* about() const { return about_; }

    // The tab shown decides the height; Qt's tab view would take the tallest.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    void fitTab(int index);
    QSize fitted(QSize page) const;

    GeneralSettingsView* general_;
    PrivacySettingsView* privacy_;
    HistorySettingsView* history_;
    ModelsSettingsView* models_;
    AboutView* about_;
};

}  // namespace quillark::ui
