#pragma once

class QPushButton;

namespace quillark::ui {

// The bordered prominent look: the accent colour behind the button's title.
class ProminentButton {
  public:
    static constexpr const char* kProperty = "buttonStyle";
    static void apply(QPushButton* button);
    static bool isProminent(const QPushButton* button);
};

}  // namespace quillark::ui
