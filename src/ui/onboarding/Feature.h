#pragma once

#include <QWidget>
#include <string_view>

namespace quillark::ui {

// A feature of the welcome page: a symbol tile beside a title and a line of
// sample searches. Never wider than 470 pixels.
class Feature : public QWidget {
  public:
    static constexpr int maxWidth = 470;

    Feature(std::string_view symbol, const QString& title, const QString& example,
            QWidget* parent = nullptr);
};

}  // namespace quillark::ui
