#include "ui/common/KindPicker.h"

#include <QActionGroup>
#include <QMenu>

#include "ui/common/SymbolIcons.h"

namespace quillark::ui {

const std::vector<KindPicker::Option>& KindPicker::options() {
    using Case = LibraryScope::Case;
    static const std::vector<Option> kOptions = {
        {Case::all, QStringLiteral("All"), "tray.full"},
        {Case::pinned, QStringLiteral("Pinned"), "pin"},
        {Case::text, QStringLiteral("Text"), "text.alignleft"},
        {Case::links, QStringLiteral("Links"), "link"},
        {Case::images, QStringLiteral("Images"), "photo"},
        {Case::files, QStringLiteral("Files"), "doc"},
    };
    return kOptions;
}

KindPicker::KindPicker(QWidget* parent) : QToolButton(parent), group_(new QActionGroup(this)) {
    setObjectName(QStringLiteral("kindPicker"));
    setToolTip(QStringLiteral("Show only one kind of clip"));
    setAccessibleName(QStringLiteral("Kind"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);

    auto* menu = new QMenu(this);
    menu->setTitle(QStringLiteral("Kind"));
    for (const Option& option : options()) {
        QAction* action = menu->addAction(option.title);
        SymbolIcons::apply(action, option.symbol);
        action->setCheckable(true);
        action->setData(QVariant::fromValue(option.scope));
        group_->addAction(action);
        connect(action, &QAction::triggered, this, [this, scope = option.scope] { choose(scope); });
        if (option.scope.value() == LibraryScope::Case::pinned) {
            menu->addSeparator();
        }
    }
    setMenu(menu);
    refresh();
}

QList<QAction*> KindPicker::menuActions() const {
    return menu()->actions();
}

void KindPicker::setKind(const LibraryScope& kind) {
    kind_ = kind;
    refresh();
}

void KindPicker::choose(const LibraryScope& scope) {
    const bool changed = !(scope == kind_);
    kind_ = scope;
    refresh();
    if (changed) {
        emit kindChanged(kind_);
    }
}

void KindPicker::refresh() {
    const Option* current = &options().front();
    for (const Option& option : options()) {
        if (option.scope == kind_) {
            current = &option;
            break;
        }
    }
    setText(current->title);
    SymbolIcons::apply(this, current->symbol);
    for (QAction* action : group_->actions()) {
        action->setChecked(action->data().value<LibraryScope>() == kind_);
    }
    adjustSize();
}

}  // namespace quillark::ui
