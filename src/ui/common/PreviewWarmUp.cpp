#include "ui/common/PreviewWarmUp.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPixmap>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <string>

#include "ui/common/ClipPreview.h"
#include "ui/common/SelectableTextView.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

// A few characters of each common script: shaping one in the preview's font
// finds and opens the fallback fonts its glyphs come from, one script a step.
// Not the scripts whose first text takes tens of milliseconds in one call
// here (Devanagari, Thai): a step that long would hold up the events it
// means to let through.
constexpr const char16_t* kScriptSamples[] = {
    u"Clip text 0123 {}[]<>~^|\\ àéîõüñçßøæ …",
    u"Ελληνικά Кириллица",
    u"漢字中文简体",
    u"ひらがなカタカナ",
    u"한국어",
    u"العربية עברית",
    u"→✓€•",
};

// Near the preview's size in the windows; drawn a band a step.
constexpr int kPreviewWidth = 450;
constexpr int kPreviewHeight = 480;
constexpr int kRenderBand = 120;

QFont previewFont() {
    return TextStyles::font(TextStyle::body, FontDesign::monospaced);
}

void shape(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
}

// One paragraph long enough to be laid out a few lines a turn, in every
// printable ASCII character, as a long text clip is shown.
Clip sampleClip() {
    std::string text;
    while (text.size() <= static_cast<std::size_t>(SelectableTextView::kPartSize)) {
        for (char c = '!'; c <= '~'; ++c) {
            text += c;
        }
    }
    Clip clip;
    clip.kind = ClipKind::text;
    clip.byteSize = static_cast<std::int64_t>(text.size());
    clip.text = std::move(text);
    return clip;
}

}  // namespace

PreviewWarmUp::PreviewWarmUp(QObject* parent) : QObject(parent), turns_(new QTimer(this)) {
    turns_->setSingleShot(true);
    turns_->setInterval(0);
    connect(turns_, &QTimer::timeout, this, &PreviewWarmUp::runStep);
    addFontSteps();
    addPreviewSteps();
}

PreviewWarmUp::~PreviewWarmUp() = default;

void PreviewWarmUp::start() {
    if (!isDone()) {
        turns_->start();
    }
}

void PreviewWarmUp::runStep() {
    if (isDone()) {
        return;
    }
    steps_[next_]();
    ++next_;
    if (isDone()) {
        emit finished();
    } else {
        turns_->start();
    }
}

void PreviewWarmUp::addFontSteps() {
    // Usually loaded already by the first window's text.
    steps_.emplace_back([] { QFontDatabase::families(); });
    // The font itself, then its shapes: two steps of a few milliseconds.
    steps_.emplace_back([] { QFontMetrics(previewFont()).height(); });
    for (const char16_t* sample : kScriptSamples) {
        steps_.emplace_back([text = QString::fromUtf16(sample)] { shape(text, previewFont()); });
    }
}

void PreviewWarmUp::addPreviewSteps() {
    steps_.emplace_back([this] {
        preview_ = std::make_unique<ClipPreview>();
        preview_->resize(kPreviewWidth, kPreviewHeight);
    });
    steps_.emplace_back([this] { preview_->setClip(sampleClip(), std::nullopt); });
    // Rendered, a hidden widget is polished, laid out and drawn as if shown.
    const auto render = [this](const QRect& area) {
        QPixmap canvas(area.size());
        preview_->render(&canvas, QPoint(), QRegion(area));
    };
    steps_.emplace_back([render] { render(QRect(0, 0, 1, 1)); });
    // The scroll bar's gradients.
    steps_.emplace_back([this, render] {
        const QScrollBar* bar = preview_->verticalScrollBar();
        render(QRect(bar->mapTo(preview_.get(), QPoint()), bar->size()));
    });
    for (int y = 0; y < kPreviewHeight; y += kRenderBand) {
        steps_.emplace_back([render, y] { render(QRect(0, y, kPreviewWidth, kRenderBand)); });
    }
    steps_.emplace_back([this] { preview_.reset(); });
}

}  // namespace quillark::ui
