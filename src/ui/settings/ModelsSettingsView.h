#pragma once

#include <QWidget>
#include <cstdint>

#include "model/AppModel.h"

class QLabel;
class QMessageBox;
class QPushButton;

namespace quillark::ui {

class DownloadStatus;

// The Models tab: the model's download status, its size on disk, the search
// status, "Re-download" and "Delete Models…" (confirmed first).
class ModelsSettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit ModelsSettingsView(AppModel& model, QWidget* parent = nullptr);

    std::int64_t bytesOnDisk() const { return bytesOnDisk_; }
    void redownload();
    // Opens the confirmation; deleting happens only when the user confirms.
    void confirmDelete();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void updateBytesOnDisk();
    void updateTexts();

    AppModel& model_;
    std::int64_t bytesOnDisk_ = 0;
    DownloadStatus* status_;
    QLabel* onDisk_;
    QLabel* searchStatus_;
    QPushButton* delete_;
};

}  // namespace quillark::ui
