#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "model/AppModel.h"

class QComboBox;

namespace quillark::ui {

// The History tab: how long and how many clips to keep, and how much space
// to use, each change applied at once by a retention pass; and "Clear
// History…", confirmed first. Pinned clips are never removed by either.
class HistorySettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit HistorySettingsView(AppModel& model, QWidget* parent = nullptr);

    // Opens the confirmation; clearing happens only when the user confirms.
    void confirmClear();

    QComboBox* keepFor() const { return keepFor_; }
    QComboBox* keepAtMost() const { return keepAtMost_; }
    QComboBox* useAtMost() const { return useAtMost_; }

  signals:
    // A change of the limits started a retention pass.
    void retentionPassStarted();

  private:
    using Limits = std::array<std::int64_t, 3>;

    Limits limits() const;
    // Shows the settings and starts a retention pass when the three limits
    // differ, as a whole, from what they were.
    void limitsChanged();
    void showLimits();

    AppModel& model_;
    Limits shown_;
    QComboBox* keepFor_;
    QComboBox* keepAtMost_;
    QComboBox* useAtMost_;
};

}  // namespace quillark::ui
