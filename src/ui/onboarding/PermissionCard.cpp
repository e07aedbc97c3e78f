/*
 * Builds a card with an icon column beside a column of title, wrapping detail and a row of action
 * buttons, and refills all of it from a Content value on each call to present. The buttons live in
 * actionsBox_, laid out by actions_, which ends in a stretch. present deletes the buttons that
 * buttons() finds and inserts the new ones ahead of that stretch, so they stay packed to the
 * leading edge. granted_ keeps the last content's state for granted().
 */
#include "ui/onboarding/PermissionCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/onboarding/ProminentButton.h"

namespace quillark::ui {

PermissionCard::PermissionCard(QWidget* parent)
    : CardFrame(12, 0.04, 0, parent),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      detail_(new QLabel(this)),
      actionsBox_(new QWidget(this)),
      actions_(new QHBoxLayout(actionsBox_)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    icon_->setFixedWidth(30);
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QFont semibold = TextStyles::font(14, FontDesign::standard);
    semibold.setWeight(QFont::DemiBold);
    title_->setFont(semibold);
    detail_->setFont(TextStyles::font(12, FontDesign::standard));
    TextStyles::setSecondary(detail_);
    detail_->setWordWrap(true);
    actions_->setContentsMargins(0, 6, 0, 0);
    // This stretch stays the last item, because present inserts buttons at indices 0, 1, … before
    // it; with two actions the layout holds button, button, stretch.
    actions_->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    texts->addWidget(actionsBox_);
    row->addLayout(texts, 1);
    setFocusPolicy(Qt::NoFocus);
}

void PermissionCard::present(const Content& content) {
    granted_ = content.granted;
    SymbolIcons::apply(icon_, content.granted ? "checkmark.circle.fill" : content.symbol, 22);
    title_->setText(content.title);
    detail_->setText(content.detail);
    setAccessibleName(content.title);
    setAccessibleDescription(content.detail);
    // Deleting a child widget also takes it out of actions_, so after this loop only the stretch
    // is left for the new buttons to go in front of.
    for (QPushButton* button : buttons()) {
        delete button;
    }
    int at = 0;
    for (const Action& action : content.actions) {
        auto* button = new QPushButton(action.title, actionsBox_);
        // Without this, a focused button in the onboarding dialog could become its default and
        // take the Return key from the primary button.
        button->setAutoDefault(false);
        if (action.prominent) {
            ProminentButton::apply(button);
        }
        // The lambda holds its own copy of the action's run function, so the button keeps working
        // after the Content passed by reference is gone.
        connect(button, &QPushButton::clicked, this, [run = action.run] { run(); });
        actions_->insertWidget(at++, button);
    }
    // With no actions the empty box is hidden, so its 6-pixel top margin adds no blank space under
    // the detail.
    actionsBox_->setVisible(!content.actions.empty());
}

QString PermissionCard::title() const {
    return title_->text();
}

QString PermissionCard::detail() const {
    return detail_->text();
}

QString PermissionCard::iconSymbol() const {
    return SymbolIcons::symbolOf(icon_);
}

// Keeps only layout items whose widget is a QPushButton. The stretch item has no widget, so
// qobject_cast gets null and that item is skipped.
std::vector<QPushButton*> PermissionCard::buttons() const {
    std::vector<QPushButton*> found;
    for (int i = 0; i < actions_->count(); ++i) {
        if (auto* button = qobject_cast<QPushButton*>(actions_->itemAt(i)->widget())) {
            found.push_back(button);
        }
    }
    return found;
}

}  // namespace quillark::ui
