#pragma once

#include <QWidget>

namespace quillark::ui {

// A small dimmed note behind an information symbol, under a page's card.
class InfoNote : public QWidget {
  public:
    InfoNote(const QString& text, QWidget* parent = nullptr);
};

}  // namespace quillark::ui
