#include "ui/settings/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/TextStyles.h"
#include "ui/settings/ChordEdit.h"

namespace quillark::ui {

ShortcutRecorder::ShortcutRecorder(ShortcutRegistry& registry, std::string name, QWidget* parent)
    : QWidget(parent),
      registry_(registry),
      name_(std::move(name)),
      edit_(new ChordEdit(this)),
      clear_(new QToolButton(this)),
      taken_(new QLabel(tr("Another program already uses this shortcut. Record a different one."),
                        this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(edit_, 1);
    row->addWidget(clear_);
    layout->addLayout(row);
    layout->addWidget(taken_);
    TextStyles::apply(taken_, TextStyle::caption);
    taken_->setWordWrap(true);
    taken_->hide();
    clear_->setIcon(QIcon::fromTheme("edit-clear"));
    clear_->setText(tr("Clear"));
    clear_->setToolTip(tr("Clear the shortcut"));
    clear_->setAccessibleName(tr("Clear shortcut"));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::StrongFocus);

    connect(edit_, &ChordEdit::chordRecorded, this,
            [this](QKeyCombination chord) { store(QKeySequence(chord)); });
    connect(edit_, &ChordEdit::clearRequested, this, [this] { store(std::nullopt); });
    connect(edit_, &ChordEdit::cancelRequested, this, [this] { showStored(); });
    connect(clear_, &QToolButton::clicked, this, [this] { store(std::nullopt); });
    // A grabbed key never reaches the focused window: while recording, nothing is grabbed.
    connect(edit_, &ChordEdit::focusChanged, this, [this](bool focused) {
        registry_.setSuspended(focused);
        if (!focused) {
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
    if (edit_->hasFocus()) {
        registry_.setSuspended(false);
    }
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
    edit_->setAccessibleDescription(taken ? taken_->text() : QString());
}

void ShortcutRecorder::store(const std::optional<QKeySequence>& chord) {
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
