/*
 * Stacks a bold 24-point title over a 13-point secondary subtitle that wraps, 6 apart and with no
 * outer margins, so the page that holds it decides the spacing around it. The getters return the
 * label texts as they were given.
 */
#include "ui/onboarding/StepTitle.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/TextStyles.h"

namespace quillark::ui {

StepTitle::StepTitle(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), subtitle_(new QLabel(subtitle, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QFont bold = TextStyles::font(24, FontDesign::standard);
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_->setFont(TextStyles::font(13, FontDesign::standard));
    TextStyles::setSecondary(subtitle_);
    // Only the subtitle wraps; the title stays on one line at its natural width.
    subtitle_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
}

QString StepTitle::title() const {
    return title_->text();
}

QString StepTitle::subtitle() const {
    return subtitle_->text();
}

}  // namespace quillark::ui
