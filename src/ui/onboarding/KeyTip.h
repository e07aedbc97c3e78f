#pragma once

#include <QStringList>
#include <QWidget>

namespace quillark::ui {

// Key caps in a fixed-width column beside what the keys do.
class KeyTip : public QWidget {
  public:
    KeyTip(const QStringList& caps, const QString& text, QWidget* parent = nullptr);
};

}  // namespace quillark::ui
