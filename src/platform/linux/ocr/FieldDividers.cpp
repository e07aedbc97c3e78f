#include "platform/linux/ocr/FieldDividers.h"

#include <algorithm>
#include <stdexcept>

namespace quillark {

namespace {

// A divider is at least this many letter heights tall (in tenths) ...
constexpr int kTallestLetterTenths = 15;
// ... and at most this many pixels wide, with both its edges.
constexpr int kWidestDivider = 4;
// A line drawn antialiased or with a lighter line beside it has edges a
// pixel or two off the straight run: they are part of it, not the type.
constexpr int kSides = 2;
// The longest gap in a line that compression leaves.
constexpr int kGap = 3;
// A row of type has at least this many pixels of edges beside a divider.
constexpr int kInkedRow = 3;

struct Span {
    int top = 0;
    int bottom = 0;  // exclusive; equal to top when nothing was found
    bool empty() const { return bottom <= top; }
};

// The rows between `top` and `bottom` that `mask` has type in between
// columns `left` and `right`: not the odd speck compression leaves, nor the
// frame of a field meeting the divider at its ends, which JPEG breaks into
// pieces too short to be told as flat strokes, but which still run along
// most of the row.
Span rowsInked(Pix* mask, int left, int right, int top, int bottom) {
    const int width = static_cast<int>(pixGetWidth(mask));
    left = std::max(left, 0);
    right = std::min(right, width);
    const l_uint32* data = pixGetData(mask);
    const int wpl = static_cast<int>(pixGetWpl(mask));
    Span span{bottom, top};
    for (int y = top; y < bottom; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        int inked = 0;
        for (int x = left; x < right; ++x) {
            inked += GET_DATA_BIT(row, x) != 0 ? 1 : 0;
        }
        const bool end = y <= top + kSides || y >= bottom - 1 - kSides;
        const bool frame = end && 2 * inked >= right - left;
        if (inked >= kInkedRow && !frame) {
            span.top = std::min(span.top, y);
            span.bottom = std::max(span.bottom, y + 1);
        }
    }
    return span;
}

}  // namespace

std::vector<TextBox> FieldDividers::find(Pix* strokes, int letterHeight, int wordGap) const {
    const int shortest = std::max(3, (letterHeight * kTallestLetterTenths + 9) / 10);
    // Compression leaves gaps of a pixel or two in a thin line: bridged
    // before the upright runs are measured.
    PixPtr upright(pixCloseBrick(nullptr, strokes, 1, kGap));
    PixPtr flat(pixOpenBrick(nullptr, strokes, letterHeight, 1));
    if (!upright || !flat || !pixOpenBrick(upright.get(), upright.get(), 1, shortest)) {
        throw std::runtime_error("Can't find the dividers");
    }
    // The type beside a stroke: without the upright strokes, nor the flat
    // ones longer than a letter (the frame of each field).
    PixPtr rest(pixSubtract(nullptr, strokes, upright.get()));
    if (!rest || !pixSubtract(rest.get(), rest.get(), flat.get())) {
        throw std::runtime_error("Can't find the dividers");
    }
    Boxa* found = pixConnComp(upright.get(), nullptr, 8);
    if (found == nullptr) {
        throw std::runtime_error("Can't find the dividers");
    }
    // A divider keeps apart type on both its sides that would be joined
    // across it; that type tells it from the stem of a tall letter, a bracket
    // or a bar: it stands out above and below it.
    const int margin = std::max(2, letterHeight / 6);
    std::vector<TextBox> dividers;
    for (l_int32 i = 0; i < boxaGetCount(found); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(found, i, &x, &y, &w, &h);
        if (w > kWidestDivider) {
            continue;
        }
        const Span left = rowsInked(rest.get(), x - wordGap, x - kSides, y, y + h);
        const Span right = rowsInked(rest.get(), x + w + kSides, x + w + wordGap, y, y + h);
        if (left.empty() || right.empty()) {
            continue;
        }
        const Span beside{std::min(left.top, right.top), std::max(left.bottom, right.bottom)};
        if (beside.top - y >= margin && y + h - beside.bottom >= margin) {
            dividers.push_back({x, y, x + w, y + h});
        }
    }
    boxaDestroy(&found);
    return dividers;
}

}  // namespace quillark
