#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "model/AppModel.h"

class QLabel;
class QPushButton;

namespace quillark::ui {

class ElidedLabel;
class ProgressRing;

// The model's one-line status with the one action that fits it: a failure
// with "Try Again", "Model not downloaded" with "Download", "Model ready", or
// a progress ring with the download's status text. Shown in the settings
// window's Models tab and in onboarding's bottom bar.
class DownloadStatus : public QWidget {
    Q_OBJECT

  public:
    // What the row shows, the first case that holds winning.
    struct Presentation {
        enum class Kind { failed, notDownloaded, ready, progress };
        Kind kind;
        QString symbol;  // empty with the progress ring
        QString text;
        QString button;  // empty when there is none
        double progress = 0;
        bool operator==(const Presentation&) const = default;
    };

    static Presentation presentation(const ModelState& state,
                                     std::optional<double> imageModelProgress,
                                     std::optional<double> overallProgress,
                                     const std::string& modelStatusText);

    explicit DownloadStatus(AppModel& model, QWidget* parent = nullptr);

    const Presentation& current() const { return current_; }

  private:
    void refresh();

    AppModel& model_;
    Presentation current_;
    QLabel* symbol_;
    ProgressRing* ring_;
    ElidedLabel* text_;
    QPushButton* button_;
};

}  // namespace quillark::ui
