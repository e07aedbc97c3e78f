#pragma once

#include <QStringList>

#include "ui/common/SelectableTextView.h"

namespace quillark::ui {

// A file clip's paths, one a line behind a document symbol, selectable like
// any text. One text view lays out a hundred paths in a fraction of what a
// hundred selectable labels take, and holds a fraction of their memory.
class FileListView : public SelectableTextView {
    Q_OBJECT

  public:
    static constexpr int kSymbolSize = 14;
    static constexpr int kSymbolSpacing = 6;
    // The least room between the symbols of two paths on lines one after the
    // other: a symbol as tall as the line would touch the next one.
    static constexpr int kSymbolGap = 4;

    // The side of the symbols beside lines `lineSpacing` pixels apart: at most
    // `kSymbolSize`, and `kSymbolGap` shorter than the line.
    static int symbolSize(int lineSpacing);

    explicit FileListView(const QStringList& paths, QWidget* parent = nullptr);

    // The paths as listed, one per line.
    QStringList paths() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Symbols;
    friend class Symbols;

    Symbols* symbols_;
};

}  // namespace quillark::ui
