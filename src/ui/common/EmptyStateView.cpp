#include "ui/common/EmptyStateView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kSymbolSize = 40;

// Lets a word-wrapped label break a long path or name: after each slash, and
// inside any run of characters too long to fit a narrow line.
QString wrappable(const QString& text) {
    constexpr int kLongestRun = 24;
    const QChar breakHere(0x200B);  // zero-width space
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun + 8);
    int run = 0;
    for (const QChar c : text) {
        if (run == kLongestRun) {
            out += breakHere;
            run = 0;
        }
        out += c;
        if (c.isSpace()) {
            run = 0;
        } else if (c == QLatin1Char('/')) {
            out += breakHere;
            run = 0;
        } else {
            ++run;
        }
    }
    return out;
}

}  // namespace

EmptyStateView::EmptyStateView(QWidget* parent)
    : QWidget(parent),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      description_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addStretch(1);
    for (QLabel* label : {icon_, title_, description_}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    icon_->setObjectName(QStringLiteral("emptyStateSymbol"));
    title_->setObjectName(QStringLiteral("emptyStateTitle"));
    description_->setObjectName(QStringLiteral("emptyStateDescription"));
    icon_->setAccessibleName(QString());
    TextStyles::apply(title_, TextStyle::title2);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    TextStyles::apply(description_, TextStyle::body);
    TextStyles::setSecondary(description_);
    TextStyles::setSecondary(icon_);
}

void EmptyStateView::setContent(std::string_view symbol, const QString& title,
                                const QString& description) {
    SymbolIcons::apply(icon_, symbol, kSymbolSize);
    title_->setText(title);
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
    setAccessibleName(description.isEmpty() ? title : title + QStringLiteral(", ") + description);
}

void EmptyStateView::setDatabaseError(const std::string& error) {
    setContent("exclamationmark.triangle.fill", QStringLiteral("Database error"),
               wrappable(QString::fromStdString(error)));
}

QString EmptyStateView::title() const {
    return title_->text();
}

QString EmptyStateView::description() const {
    return description_->text();
}

QString EmptyStateView::symbolName() const {
    return SymbolIcons::symbolOf(icon_);
}

}  // namespace quillark::ui
