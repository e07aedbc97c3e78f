#include "ui/settings/ModelsSettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Formatters.h"
#include "ui/settings/ConfirmationDialog.h"
#include "ui/settings/DownloadStatus.h"
#include "ui/settings/FormSection.h"

namespace quillark::ui {

ModelsSettingsView::ModelsSettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      status_(new DownloadStatus(model, this)),
      onDisk_(new QLabel(this)),
      searchStatus_(new QLabel(this)),
      delete_(new QPushButton(tr("Delete Models…"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(18);

    auto* model1 = new FormSection({}, this);
    model1->addRow(tr("EmbeddingGemma 2"), status_);
    model1->addRow(tr("On disk"), onDisk_);
    model1->addRow(tr("Status"), searchStatus_);
    model1->setFooter(
        tr("One download (865 MB) of a text model and an image encoder, which Quillark trims to "
           "536 MB on disk. Without them, search matches words only."));
    layout->addWidget(model1);

    auto* actions = new FormSection({}, this);
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* redownloadButton = new QPushButton(tr("Re-download"), row);
    rowLayout->addWidget(redownloadButton);
    rowLayout->addWidget(delete_);
    rowLayout->addStretch();
    delete_->setProperty("destructive", true);
    actions->addRow(row);
    layout->addWidget(actions);
    layout->addStretch();

    connect(redownloadButton, &QPushButton::clicked, this, [this] { redownload(); });
    connect(delete_, &QPushButton::clicked, this, [this] { confirmDelete(); });
    // Every download fraction is a new state, so the size on disk grows with it.
    connect(&model_, &AppModel::modelStateChanged, this, [this] { updateBytesOnDisk(); });
    connect(&model_, &AppModel::statusTextsChanged, this, [this] { updateTexts(); });
    connect(&model_, &AppModel::unindexedCountChanged, this, [this] { updateTexts(); });
    connect(&model_, &AppModel::imageModelProgressChanged, this, [this] { updateTexts(); });
    updateTexts();
}

void ModelsSettingsView::redownload() {
    model_.deleteModels();
    model_.enableSmartSearch();
    bytesOnDisk_ = model_.modelsDiskUsage();
    updateTexts();
}

void ModelsSettingsView::confirmDelete() {
    ConfirmationDialog::ask(
        this, tr("Delete the search models?"),
        tr("Search will match words only until you download them again. Your clips stay."),
        tr("Delete Models"), [this] {
            model_.deleteModels();
            bytesOnDisk_ = model_.modelsDiskUsage();
            updateTexts();
        });
}

void ModelsSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateBytesOnDisk();
}

void ModelsSettingsView::updateBytesOnDisk() {
    bytesOnDisk_ = model_.modelsDiskUsage();
    updateTexts();
}

void ModelsSettingsView::updateTexts() {
    onDisk_->setText(Formatters::byteCount(bytesOnDisk_));
    searchStatus_->setText(QString::fromStdString(model_.searchStatusText()));
    delete_->setEnabled(
        !(model_.modelState().is(ModelState::Case::notDownloaded) && bytesOnDisk_ == 0));
}

}  // namespace quillark::ui
