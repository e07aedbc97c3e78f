#pragma once

#include <QPointer>
#include <memory>

#include "model/AppModel.h"
#include "ui/settings/SettingsServices.h"

class QWidget;

namespace quillark::ui {

class SettingsView;

// Owns the settings window: made and centred on the pointer's screen on the
// first `show`, kept when closed, and brought to the front by every `show`
// after, with the login item read again and the keyboard on the tabs.
class SettingsWindowController {
  public:
    SettingsWindowController(AppModel& model, SettingsServices services);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    void show();
    // Absent until the first `show`.
    QWidget* window() const;
    SettingsView* view() const { return view_.get(); }

  private:
    static void centreOnPointerScreen(QWidget& window);

    AppModel& model_;
    SettingsServices services_;
    std::unique_ptr<SettingsView> view_;
};

}  // namespace quillark::ui
