#include "ui/common/ClipPreview.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/ClipImage.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/FittedImageView.h"
#include "ui/common/Formatters.h"
#include "ui/common/SelectableTextView.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kPadding = 16;
constexpr int kGridColumnSpacing = 12;
constexpr int kGridRowSpacing = 4;
constexpr int kFileSymbolSize = 14;

QString fromUtf8(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

QLabel* selectableLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

ClipPreview::ClipPreview(QWidget* parent)
    : QScrollArea(parent), zone_(QTimeZone::systemTimeZone()), locale_(QLocale()) {
    setObjectName(QStringLiteral("clipPreview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Window);
}

void ClipPreview::setDateFormat(const QTimeZone& zone, const QLocale& locale) {
    zone_ = zone;
    locale_ = locale;
}

void ClipPreview::setClip(const Clip& clip, const std::optional<ImageStore>& store) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("previewBody"));
    stack_ = new QVBoxLayout(body);
    stack_->setSpacing(kSpacing);
    stack_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    content_.clear();
    body_ = body;
    addContent(clip, store);
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack_->addWidget(divider);
    addDetails(clip);
    stack_->addStretch(1);
    setWidget(body);  // deletes the previous clip's widgets
}

void ClipPreview::addContent(const Clip& clip, const std::optional<ImageStore>& store) {
    switch (clip.kind) {
        case ClipKind::image:
            addImage(clip, store, QStringLiteral("Image clip"));
            if (clip.ocrText && !clip.ocrText->empty()) {
                addText(fromUtf8(clip.ocrText), TextStyles::font(TextStyle::callout),
                        QStringLiteral("previewRecognizedText"));
            }
            break;
        case ClipKind::file:
            addImage(clip, store, QStringLiteral("Image file"));
            for (const FileURL& file : clip.fileURLs()) {
                addFileRow(QString::fromStdString(file.path()));
            }
            break;
        case ClipKind::text:
        case ClipKind::rtf:
        case ClipKind::url:
        case ClipKind::color:
            addText(clip.text ? fromUtf8(clip.text) : fromUtf8(clip.url),
                    TextStyles::font(TextStyle::body, FontDesign::monospaced),
                    QStringLiteral("previewText"));
            break;
    }
}

void ClipPreview::addImage(const Clip& clip, const std::optional<ImageStore>& store,
                           const QString& accessibleName) {
    QImage image = ClipImage::load(clip.imagePath, store);
    if (image.isNull()) {
        return;
    }
    auto* view = new FittedImageView(std::move(image), kMaxImageHeight, body_);
    view->setObjectName(QStringLiteral("previewImage"));
    view->setAccessibleName(accessibleName);
    stack_->addWidget(view);
    content_ << view;
}

void ClipPreview::addText(const QString& text, QFont font, const QString& objectName) {
    auto* view = new SelectableTextView(text, body_);
    view->setObjectName(objectName);
    view->setFont(font);
    stack_->addWidget(view);
    content_ << view;
}

void ClipPreview::addFileRow(const QString& path) {
    auto* row = new QWidget(body_);
    row->setObjectName(QStringLiteral("previewFileRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* symbol = new QLabel(row);
    symbol->setObjectName(QStringLiteral("previewFileSymbol"));
    SymbolIcons::apply(symbol, "doc", kFileSymbolSize);
    layout->addWidget(symbol, 0, Qt::AlignTop);
    QLabel* text = selectableLabel(path, row);
    text->setObjectName(QStringLiteral("previewFilePath"));
    layout->addWidget(text, 1);
    row->setAccessibleName(path);
    stack_->addWidget(row);
    content_ << row;
}

QList<std::pair<QString, QString>> ClipPreview::details(const Clip& clip, const QTimeZone& zone,
                                                        const QLocale& locale) {
    QList<std::pair<QString, QString>> rows;
    rows.append({QStringLiteral("Kind"), ClipKindText::label(clip.kind)});
    if (clip.sourceAppName) {
        rows.append({QStringLiteral("From"), fromUtf8(clip.sourceAppName)});
    }
    rows.append({QStringLiteral("Captured"), Formatters::dateTime(clip.createdAt, zone, locale)});
    rows.append({QStringLiteral("Last used"), Formatters::dateTime(clip.lastUsedAt, zone, locale)});
    rows.append({QStringLiteral("Times copied"), QString::number(clip.dupCount)});
    rows.append({QStringLiteral("Size"), Formatters::byteCount(clip.byteSize)});
    return rows;
}

void ClipPreview::addDetails(const Clip& clip) {
    rows_ = details(clip, zone_, locale_);
    auto* grid = new QWidget(body_);
    grid->setObjectName(QStringLiteral("previewDetails"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(kGridColumnSpacing);
    layout->setVerticalSpacing(kGridRowSpacing);
    int row = 0;
    for (const auto& [label, value] : rows_) {
        auto* name = new QLabel(label, grid);
        TextStyles::apply(name, TextStyle::caption);
        TextStyles::setSecondary(name);
        auto* text = new QLabel(value, grid);
        text->setTextFormat(Qt::PlainText);
        TextStyles::apply(text, TextStyle::caption);
        layout->addWidget(name, row, 0, Qt::AlignLeft);
        layout->addWidget(text, row, 1, Qt::AlignLeft);
        ++row;
    }
    layout->setColumnStretch(1, 1);
    stack_->addWidget(grid);
}

QList<std::pair<QString, QString>> ClipPreview::detailRows() const {
    return rows_;
}

QList<QWidget*> ClipPreview::contentMembers() const {
    return content_;
}

}  // namespace quillark::ui
