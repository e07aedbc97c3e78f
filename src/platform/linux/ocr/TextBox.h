#pragma once

namespace quillark {

// A rectangle of a picture, in pixels: left and top inclusive, right and
// bottom exclusive.
struct TextBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const TextBox&) const = default;
};

}  // namespace quillark
