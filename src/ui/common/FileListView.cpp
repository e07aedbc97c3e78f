#include "ui/common/FileListView.h"

#include <QPainter>
#include <QTextBlock>

#include "ui/common/SymbolIcons.h"

namespace quillark::ui {

// The column left of the text with a symbol level with each path's first line.
class FileListView::Symbols : public QWidget {
  public:
    explicit Symbols(FileListView* list) : QWidget(list), list_(list) {
        const qreal ratio = list->devicePixelRatioF();
        symbol_ = SymbolIcons::icon("doc").pixmap(QSize(kSymbolSize, kSymbolSize), ratio);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int line = list_->fontMetrics().lineSpacing();
        const int offset = (line - kSymbolSize) / 2;
        for (QTextBlock block = list_->firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF shape =
                list_->blockBoundingGeometry(block).translated(list_->contentOffset());
            if (shape.top() > height()) {
                break;
            }
            painter.drawPixmap(0, static_cast<int>(shape.top()) + offset, symbol_);
        }
    }

  private:
    FileListView* list_;
    QPixmap symbol_;
};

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
