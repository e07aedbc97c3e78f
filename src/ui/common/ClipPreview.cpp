#include "ui/common/ClipPreview.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/BandedScrollBarStyle.h"
#include "ui/common/ClipImage.h"
#include "ui/common/ClipImageLoader.h"
#include "ui/common/ClipKindText.h"
#include "ui/common/FileListView.h"
#include "ui/common/FittedImageView.h"
#include "ui/common/Formatters.h"
#include "ui/common/SelectableTextView.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kPadding = 16;
constexpr int kGridColumnSpacing = 12;
constexpr int kGridRowSpacing = 4;
// The narrowest width an image is decoded for, so that a preview not laid
// out yet still gets a sharp image.
constexpr int kMinImageBoundWidth = 480;

QString fromUtf8(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

ClipPreview::ClipPreview(QWidget* parent)
    : QScrollArea(parent), zone_(QTimeZone::systemTimeZone()), locale_(QLocale()) {
    setObjectName(QStringLiteral("clipPreview"));
    setAccessibleName(QStringLiteral("Preview"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    BandedScrollBarStyle::install(verticalScrollBar());
    setBackgroundRole(QPalette::Window);
}

ClipPreview::~ClipPreview() = default;

void ClipPreview::setImageLoader(ClipImageLoader* loader) {
    loader_ = loader;
}

ClipImageLoader& ClipPreview::loader() {
    if (loader_ == nullptr) {
        loader_ = new ClipImageLoader(this);
    }
    return *loader_;
}

bool ClipPreview::isImagePending() const {
    return imageTicket_ != nullptr;
}

QString ClipPreview::moreFilesText(std::size_t more) {
    return more == 1 ? QStringLiteral("and 1 more file")
                     : QStringLiteral("and %L1 more files").arg(static_cast<qulonglong>(more));
}

void ClipPreview::setDateFormat(const QTimeZone& zone, const QLocale& locale) {
    zone_ = zone;
    locale_ = locale;
}

void ClipPreview::setClip(const Clip& clip, const std::optional<ImageStore>& store) {
    std::optional<std::filesystem::path> root;
    if (store) {
        root = store->rootURL();
    }
    Shown shown = shownOf(clip);
    if (shown_ && *shown_ == shown && shownStore_ == root) {
        updateDetails(clip);
        return;
    }
    shown_ = std::move(shown);
    shownStore_ = root;
    imageTicket_.reset();  // the old clip's image never arrives here
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("previewBody"));
    stack_ = new QVBoxLayout(body);
    stack_->setSpacing(kSpacing);
    stack_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    content_.clear();
    body_ = body;
    growing_ = nullptr;
    addContent(clip, store);
    auto* divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack_->addWidget(divider);
    addDetails(clip);
    stack_->addStretch(1);
    // The previous clip's widgets go on a later turn: a long text's layout
    // takes a while to free, and this turn lays out the new one.
    if (QWidget* previous = takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    // A text laid out in parts grows over several turns: with the scroll bar
    // shown from the start its width stays put, where the bar appearing
    // would lay out again all that was laid out so far.
    setVerticalScrollBarPolicy(growing_ != nullptr ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setWidget(body);
    // What a new body holds comes last in Tab's round of the window: Tab from
    // the preview goes into what it shows instead.
    QWidget* before = this;
    for (QWidget* member : std::as_const(content_)) {
        if (member->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(before, member);
            before = member;
        }
    }
}

ClipPreview::Shown ClipPreview::shownOf(const Clip& clip) {
    // A file list or a text may take megabytes: rather than a copy, what is
    // kept to tell a change is the clip's identifier, its text's length and
    // a hash over what the content shows. Use, pins and counts only reach
    // the grid.
    std::size_t hash = 0;
    const auto mix = [&hash](const std::optional<std::string>& field) {
        const std::size_t value = field ? std::hash<std::string>{}(*field) : 0x9e3779b9u;
        hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    };
    for (const auto* field : {&clip.text, &clip.url, &clip.imagePath, &clip.ocrText}) {
        mix(*field);
    }
    return Shown{clip.id, clip.kind, clip.text ? clip.text->size() : 0, hash};
}

void ClipPreview::addContent(const Clip& clip, const std::optional<ImageStore>& store) {
    switch (clip.kind) {
        case ClipKind::image:
            addImage(clip, store, QStringLiteral("Image clip"));
            if (clip.ocrText && !clip.ocrText->empty()) {
                addText(*clip.ocrText, TextStyles::font(TextStyle::callout),
                        QStringLiteral("previewRecognizedText"),
                        QStringLiteral("Text in the image"));
            }
            break;
        case ClipKind::file: {
            addImage(clip, store, QStringLiteral("Image file"));
            // Thousands of rows would take the GUI thread for seconds and
            // hundreds of megabytes; nobody reads past a screenful.
            // Nor is the whole list split for them: only counted.
            const std::vector<FileURL> files = clip.fileURLs(kMaxFileRows);
            if (!files.empty()) {
                addFiles(files);
            }
            if (const std::size_t count = clip.fileCount(); count > files.size()) {
                addMoreFiles(count - files.size());
            }
            break;
        }
        case ClipKind::text:
        case ClipKind::rtf:
        case ClipKind::url:
        case ClipKind::color:
            addText(clip.text  ? std::string_view(*clip.text)
                    : clip.url ? std::string_view(*clip.url)
                               : std::string_view(),
                    TextStyles::font(TextStyle::body, FontDesign::monospaced),
                    QStringLiteral("previewText"), QStringLiteral("Clip text"));
            break;
    }
}

void ClipPreview::addImage(const Clip& clip, const std::optional<ImageStore>& store,
                           const QString& accessibleName) {
    const QString path = ClipImage::filePath(clip.imagePath, store);
    if (path.isEmpty()) {
        return;
    }
    auto* view = new FittedImageView(QImage(), kMaxImageHeight, body_);
    view->setObjectName(QStringLiteral("previewImage"));
    view->setAccessibleName(accessibleName);
    stack_->addWidget(view);
    content_ << view;
    // Decoded at the size it is shown, never larger.
    const qreal ratio = devicePixelRatioF();
    const QSize shown(std::max(viewport()->width() - 2 * kPadding, kMinImageBoundWidth),
                      kMaxImageHeight);
    const QSize bound = (QSizeF(shown) * ratio).toSize();
    imageTicket_ = loader().request(path, bound, [this, view, ratio](const QImage& decoded) {
        imageTicket_.reset();
        if (decoded.isNull()) {
            content_.removeOne(view);
            view->deleteLater();
            view->hide();
            return;
        }
        QImage image = decoded;
        image.setDevicePixelRatio(ratio);
        view->setImage(std::move(image));
    });
}

void ClipPreview::addMoreFiles(std::size_t more) {
    auto* label = new QLabel(moreFilesText(more), body_);
    label->setObjectName(QStringLiteral("previewMoreFiles"));
    TextStyles::setSecondary(label);
    stack_->addWidget(label);
    content_ << label;
}

void ClipPreview::addText(std::string_view text, QFont font, const QString& objectName,
                          const QString& accessibleName) {
    auto* view = new SelectableTextView(text, body_);
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setFont(font);
    stack_->addWidget(view);
    content_ << view;
    if (view->isLaidOutInParts()) {
        growing_ = view;
        connect(view, &SelectableTextView::completed, this, [this, view] {
            if (growing_ == view) {
                growing_ = nullptr;
                setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
        });
    }
}

void ClipPreview::addFiles(const std::vector<FileURL>& files) {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(files.size()));
    for (const FileURL& file : files) {
        paths << QString::fromStdString(file.path());
    }
    auto* view = new FileListView(paths, body_);
    stack_->addWidget(view);
    content_ << view;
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
    details_ = makeDetailsGrid();
    stack_->addWidget(details_);
}

void ClipPreview::updateDetails(const Clip& clip) {
    auto rows = details(clip, zone_, locale_);
    if (rows == rows_) {
        return;
    }
    const bool sameLabels =
        std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                   [](const auto& a, const auto& b) { return a.first == b.first; });
    rows_ = std::move(rows);
    if (sameLabels) {
        for (qsizetype i = 0; i < rows_.size(); ++i) {
            values_[i]->setText(rows_[i].second);
        }
        return;
    }
    // A row came or went ("From"): the grid alone is made again, in its place.
    QWidget* old = details_;
    details_ = makeDetailsGrid();
    delete stack_->replaceWidget(old, details_);
    delete old;
}

QWidget* ClipPreview::makeDetailsGrid() {
    values_.clear();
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
        values_ << text;
        ++row;
    }
    layout->setColumnStretch(1, 1);
    return grid;
}

QList<std::pair<QString, QString>> ClipPreview::detailRows() const {
    return rows_;
}

QList<QWidget*> ClipPreview::contentMembers() const {
    return content_;
}

}  // namespace quillark::ui
