#include "ui/settings/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/KeyNames.h"
#include "ui/common/TextStyles.h"
#include "ui/settings/ChordEdit.h"

namespace quillark::ui {

namespace {

QLabel* captionLine(const QString& text, QWidget* parent) {
    auto* line = new QLabel(text, parent);
    TextStyles::apply(line, TextStyle::caption);
    line->setWordWrap(true);
    line->hide();
    return line;
}

}  // namespace

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry& registry, std::string name,
                                   const QString& title, QWidget* parent)
    : QWidget(parent),
      registry_(registry),
      name_(std::move(name)),
      edit_(new ChordEdit(this)),
      clear_(new QToolButton(this)),
      taken_(captionLine(tr("Another program already uses this shortcut. Record a different one."),
                         this)),
      refused_(captionLine(QString(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(edit_, 1);
    row->addWidget(clear_);
    layout->addLayout(row);
    layout->addWidget(taken_);
    layout->addWidget(refused_);
    edit_->setFieldName(tr("%1 shortcut").arg(title));
    clear_->setIcon(QIcon::fromTheme("edit-clear"));
    clear_->setText(tr("Clear"));
    clear_->setToolTip(tr("Clear the %1 shortcut").arg(title));
    clear_->setAccessibleName(tr("Clear the %1 shortcut").arg(title));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::StrongFocus);

    connect(edit_, &ChordEdit::chordPressed, this, &ShortcutRecorder::consider);
    connect(edit_, &ChordEdit::clearRequested, this, [this] { store(std::nullopt); });
    connect(edit_, &ChordEdit::cancelRequested, this, [this] {
        showRefusal({});
        showStored();
    });
    connect(clear_, &QToolButton::clicked, this, [this] { store(std::nullopt); });
    // A grabbed key never reaches the focused window: while recording, nothing is grabbed.
    connect(edit_, &ChordEdit::recordingChanged, this, [this](bool recording) {
        registry_.setSuspended(recording);
        if (recording) {
            showRefusal({});  // it spoke of an earlier try
        } else {
            showStored();
        }
    });
    observer_ = registry_.addChangeObserver([this](const std::string& changed) {
        if (changed == name_) {
            showStored();
        }
    });
    showStored();
}

ShortcutRecorder::~ShortcutRecorder() {
    registry_.removeChangeObserver(observer_);
    disconnect(edit_, nullptr, this, nullptr);
    if (edit_->isRecording()) {
        registry_.setSuspended(false);
    }
}

void ShortcutRecorder::refuseChordOf(std::string name, const QString& title) {
    others_.push_back({std::move(name), title});
}

QString ShortcutRecorder::shortcutText() const {
    const auto stored = registry_.shortcut(name_);
    return stored ? QString::fromStdString(*stored) : QString();
}

QWidget* ShortcutRecorder::field() const {
    return edit_;
}

void ShortcutRecorder::levelWithField(QLabel* label) const {
    label->setFixedHeight(std::max(edit_->sizeHint().height(), clear_->sizeHint().height()));
}

void ShortcutRecorder::showStored() {
    const auto stored = registry_.shortcut(name_);
    edit_->showChord(stored ? QKeySequence::fromString(QString::fromStdString(*stored),
                                                       QKeySequence::PortableText)
                            : QKeySequence());
    clear_->setEnabled(stored.has_value());
    const bool taken = stored.has_value() && registry_.isTaken(name_);
    taken_->setVisible(taken);
    describeField();
}

void ShortcutRecorder::describeField() {
    // The latest word on the field is what a screen reader says with it.
    if (!refused_->isHidden()) {
        edit_->setAccessibleDescription(refused_->text());
    } else {
        edit_->setAccessibleDescription(taken_->isHidden() ? QString() : taken_->text());
    }
}

void ShortcutRecorder::showRefusal(const QString& reason) {
    refused_->setText(reason);
    refused_->setVisible(!reason.isEmpty());
    describeField();
}

QString ShortcutRecorder::clashWithOthers(QKeyCombination chord) const {
    const QKeySequence pressed(chord);
    for (const Other& other : others_) {
        const auto held = registry_.shortcut(other.name);
        if (held && QKeySequence::fromString(QString::fromStdString(*held),
                                             QKeySequence::PortableText) == pressed) {
            return tr("%1 is already the %2 shortcut.")
                .arg(QString::fromStdString(shortcutDisplayText(*held)), other.title);
        }
    }
    return {};
}

void ShortcutRecorder::consider(QKeyCombination chord) {
    QString reason = ChordEdit::refusal(chord);
    if (reason.isEmpty()) {
        reason = clashWithOthers(chord);
    }
    if (!reason.isEmpty()) {
        showRefusal(reason);
        showStored();
        return;
    }
    store(QKeySequence(chord));
}

void ShortcutRecorder::store(const std::optional<QKeySequence>& chord) {
    showRefusal({});
    std::optional<std::string> text;
    if (chord) {
        text = chord->toString(QKeySequence::PortableText).toStdString();
    }
    registry_.setShortcut(name_, text);
    showStored();
    emit shortcutRecorded(QString::fromStdString(text.value_or(std::string())));
    // Leaving the field ends the suspension, so the new key works at once.
    if (chord && edit_->hasFocus()) {
        clear_->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace quillark::ui
