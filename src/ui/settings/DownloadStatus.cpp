#include "ui/settings/DownloadStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ElidedLabel.h"
#include "ui/settings/ProgressRing.h"

namespace quillark::ui {
namespace {

constexpr int kFontSize = 12;
constexpr int kSymbolSize = 14;

}  // namespace

DownloadStatus::Presentation DownloadStatus::presentation(const ModelState& state,
                                                          std::optional<double> imageModelProgress,
                                                          std::optional<double> overallProgress,
                                                          const std::string& modelStatusText) {
    using Kind = Presentation::Kind;
    if (state.is(ModelState::Case::failed)) {
        return {Kind::failed, "exclamationmark.triangle.fill",
                QString::fromStdString(state.message()), tr("Try Again")};
    }
    if (state.is(ModelState::Case::notDownloaded)) {
        return {Kind::notDownloaded, "arrow.down.circle", tr("Model not downloaded"),
                tr("Download")};
    }
    if (state.is(ModelState::Case::ready) && !imageModelProgress) {
        return {Kind::ready, "checkmark.circle.fill", tr("Model ready"), {}};
    }
    return {Kind::progress,
            {},
            QString::fromStdString(modelStatusText),
            {},
            overallProgress.value_or(0)};
}

DownloadStatus::DownloadStatus(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      current_{Presentation::Kind::notDownloaded, {}, {}, {}},
      symbol_(new QLabel(this)),
      ring_(new ProgressRing(this)),
      text_(new ElidedLabel(this)),
      button_(new QPushButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(symbol_);
    layout->addWidget(ring_);
    layout->addWidget(text_, 1);
    layout->addWidget(button_);
    setFont(TextStyles::font(kFontSize, FontDesign::standard));
    TextStyles::setSecondary(text_);
    ring_->setFixedSize(16, 16);

    // Both buttons only ask for the download; the model does nothing when it already runs.
    connect(button_, &QPushButton::clicked, this, [this] { model_.enableSmartSearch(); });
    connect(&model_, &AppModel::modelStateChanged, this, &DownloadStatus::refresh);
    connect(&model_, &AppModel::imageModelProgressChanged, this, &DownloadStatus::refresh);
    connect(&model_, &AppModel::statusTextsChanged, this, &DownloadStatus::refresh);
    connect(&model_, &AppModel::downloadSecondsLeftChanged, this, &DownloadStatus::refresh);
    refresh();
}

void DownloadStatus::refresh() {
    current_ = presentation(model_.modelState(), model_.imageModelProgress(),
                            model_.overallProgress(), model_.modelStatusText());
    const bool ring = current_.kind == Presentation::Kind::progress;
    symbol_->setVisible(!ring);
    ring_->setVisible(ring);
    if (ring) {
        ring_->setValue(current_.progress);
    } else {
        SymbolIcons::apply(symbol_, current_.symbol.toStdString(), kSymbolSize);
    }
    text_->setFullText(current_.text);
    text_->setToolTip(current_.kind == Presentation::Kind::failed ? current_.text : QString());
    button_->setText(current_.button);
    button_->setVisible(!current_.button.isEmpty());
}

}  // namespace quillark::ui
