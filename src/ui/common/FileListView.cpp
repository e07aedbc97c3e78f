#include "ui/common/FileListView.h"

#include <QPainter>
#include <QTextBlock>
#include <algorithm>

#include "ui/common/SymbolIcons.h"

namespace quillark::ui {

// The column left of the text with a symbol level with each path's first line.
class FileListView::Symbols : public QWidget {
  public:
    explicit Symbols(FileListView* list) : QWidget(list), list_(list) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int line = list_->fontMetrics().lineSpacing();
        const int size = FileListView::symbolSize(line);
        const int offset = (line - size) / 2;
        // In the text's own colour, so the symbols read on any palette; made
        // each paint, as the palette, the font or the screen may have changed.
        const QPixmap symbol = SymbolIcons::tinted("doc", size, devicePixelRatioF(),
                                                   list_->palette().color(QPalette::Text));
        for (QTextBlock block = list_->firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF shape =
                list_->blockBoundingGeometry(block).translated(list_->contentOffset());
            if (shape.top() > height()) {
                break;
            }
            painter.drawPixmap((kSymbolSize - size) / 2, static_cast<int>(shape.top()) + offset,
                               symbol);
        }
    }

  private:
    FileListView* list_;
};

int FileListView::symbolSize(int lineSpacing) {
    return std::clamp(lineSpacing - kSymbolGap, 1, kSymbolSize);
}

FileListView::FileListView(const QStringList& paths, QWidget* parent)
    : SelectableTextView(paths.join(QLatin1Char('\n')).toStdString(), parent),
      symbols_(new Symbols(this)) {
    setObjectName(QStringLiteral("previewFiles"));
    setAccessibleName(QStringLiteral("Files"));
    setViewportMargins(kSymbolSize + kSymbolSpacing, 0, 0, 0);
    connect(this, &QPlainTextEdit::updateRequest, symbols_, [this] { symbols_->update(); });
}

QStringList FileListView::paths() const {
    return shownText().split(QLatin1Char('\n'));
}

void FileListView::resizeEvent(QResizeEvent* event) {
    SelectableTextView::resizeEvent(event);
    const QRect area = contentsRect();
    symbols_->setGeometry(area.left(), area.top(), kSymbolSize, area.height());
}

}  // namespace quillark::ui
