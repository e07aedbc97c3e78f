#include "ui/settings/HistorySettingsView.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "ui/settings/ChoicePicker.h"
#include "ui/settings/ConfirmationDialog.h"
#include "ui/settings/FormSection.h"

namespace quillark::ui {
namespace {

using Choices = std::vector<std::pair<QString, std::int64_t>>;

QComboBox* picker(const Choices& choices, QWidget* parent) {
    auto* box = new ChoicePicker(parent);
    for (const auto& [label, value] : choices) {
        box->addItem(label, QVariant::fromValue<qint64>(value));
    }
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A stored value that is none of the choices shows no choice.
void select(QComboBox* box, std::int64_t value) {
    box->setCurrentIndex(box->findData(QVariant::fromValue<qint64>(value)));
}

}  // namespace

HistorySettingsView::HistorySettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      shown_(limits()),
      keepFor_(picker({{tr("1 week"), 7},
                       {tr("1 month"), 30},
                       {tr("3 months"), 90},
                       {tr("1 year"), 365},
                       {tr("Forever"), 0}},
                      this)),
      keepAtMost_(picker({{tr("1,000 clips"), 1000},
                          {tr("5,000 clips"), 5000},
                          {tr("10,000 clips"), 10000},
                          {tr("50,000 clips"), 50000},
                          {tr("No limit"), 0}},
                         this)),
      useAtMost_(
          picker({{tr("500 MB"), 500}, {tr("1 GB"), 1000}, {tr("5 GB"), 5000}, {tr("No limit"), 0}},
                 this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(18);
    auto* limitsSection = new FormSection({}, this);
    limitsSection->addRow(tr("Keep clips for:"), keepFor_);
    limitsSection->addRow(tr("Keep at most:"), keepAtMost_);
    limitsSection->addRow(tr("Use at most:"), useAtMost_);
    limitsSection->setFooter(
        tr("Clips not used for longer, or past a limit, are deleted, least recently used first. "
           "Pinned clips are always kept."));
    layout->addWidget(limitsSection);

    auto* clearSection = new FormSection({}, this);
    auto* clear = new QPushButton(tr("Clear History…"), this);
    clear->setProperty("destructive", true);
    clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clearSection->addRow(clear);
    layout->addWidget(clearSection);
    layout->addStretch();

    ObservableSettings& settings = model_.settings();
    // `activated` is the user's choice only; a choice equal to the setting writes nothing.
    const auto bind = [this](QComboBox* box, auto current, auto write) {
        connect(box, &QComboBox::activated, this, [this, box, current, write](int index) {
            const std::int64_t value = box->itemData(index).toLongLong();
            if (value != (model_.settings().*current)()) {
                (model_.settings().*write)(value);
            }
        });
    };
    bind(keepFor_, &ObservableSettings::retentionDays, &ObservableSettings::setRetentionDays);
    bind(keepAtMost_, &ObservableSettings::maxClips, &ObservableSettings::setMaxClips);
    bind(useAtMost_, &ObservableSettings::maxMegabytes, &ObservableSettings::setMaxMegabytes);
    connect(&settings, &ObservableSettings::retentionDaysChanged, this,
            &HistorySettingsView::limitsChanged);
    connect(&settings, &ObservableSettings::maxClipsChanged, this,
            &HistorySettingsView::limitsChanged);
    connect(&settings, &ObservableSettings::maxMegabytesChanged, this,
            &HistorySettingsView::limitsChanged);
    connect(clear, &QPushButton::clicked, this, [this] { confirmClear(); });
    showLimits();
}

void HistorySettingsView::confirmClear() {
    ConfirmationDialog::ask(
        this, tr("Clear clipboard history?"),
        tr("All clips except pinned ones will be deleted. This can't be undone."),
        tr("Clear History"), [this] { model_.clearHistory(); });
}

HistorySettingsView::Limits HistorySettingsView::limits() const {
    const ObservableSettings& settings = model_.settings();
    return {settings.retentionDays(), settings.maxClips(), settings.maxMegabytes()};
}

void HistorySettingsView::limitsChanged() {
    showLimits();
    const Limits now = limits();
    if (now == shown_) {
        return;
    }
    shown_ = now;
    // Each change runs its own pass with the limits as they are when it runs.
    model_.applyRetention();
    emit retentionPassStarted();
}

void HistorySettingsView::showLimits() {
    const Limits now = limits();
    select(keepFor_, now[0]);
    select(keepAtMost_, now[1]);
    select(useAtMost_, now[2]);
}

}  // namespace quillark::ui
