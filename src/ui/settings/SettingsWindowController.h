#pragma once

#include <QPointer>
#include <memory>

#include "model/AppModel.h"
#include "ui/settings/SettingsServices.h"

class QWidget;

namespace quillark::ui {

class SettingsView;

// Owns the settings window: made on the first `show`, kept when closed, and
// brought to the front by every `show` after.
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
    AppModel& model_;
    SettingsServices services_;
    std::unique_ptr<SettingsView> view_;
};

}  // namespace quillark::ui
