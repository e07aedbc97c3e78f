#include "platform/linux/ocr/FieldDividers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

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
// How far (in word gaps) on each side of a divider the type it stands out
// from is looked for.
constexpr int kLineReach = 3;
// A divider stands from its fields' colour at most this much (in tenths) of
// what the type beside it does.
constexpr int kStrongestDividerTenths = 6;
// A divider this many times (in tenths) as tall as the words beside it is
// one in any shade.
constexpr int kTallDividerTenths = 18;
// Colour distances up to this are the fields' own noise (JPEG).
constexpr int kNoise = 24;

struct Span {
    int top = 0;
    int bottom = 0;  // exclusive; equal to top when nothing was found
    bool empty() const { return bottom <= top; }
};

// The rows between `top` and `bottom` that `mask` has type in between
// columns `left` and `right`: not the odd speck compression leaves, nor the
// frame of a field meeting the divider at its ends, which JPEG breaks into
// pieces too short to be told as flat strokes, but which still run along
// most of the row, or stand apart from the type within a few rows of an end.
Span rowsInked(Pix* mask, int left, int right, int top, int bottom) {
    const int width = static_cast<int>(pixGetWidth(mask));
    left = std::max(left, 0);
    right = std::min(right, width);
    const l_uint32* data = pixGetData(mask);
    const int wpl = static_cast<int>(pixGetWpl(mask));
    std::vector<bool> inkedRows;
    for (int y = top; y < bottom; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        int inked = 0;
        for (int x = left; x < right; ++x) {
            inked += GET_DATA_BIT(row, x) != 0 ? 1 : 0;
        }
        const bool end = y <= top + kSides || y >= bottom - 1 - kSides;
        const bool frame = end && 2 * inked >= right - left;
        inkedRows.push_back(inked >= kInkedRow && !frame);
    }
    Span span{bottom, top};
    const int rows = bottom - top;
    for (int from = 0; from < rows;) {
        if (!inkedRows[static_cast<std::size_t>(from)]) {
            ++from;
            continue;
        }
        int to = from;
        while (to < rows && inkedRows[static_cast<std::size_t>(to)]) {
            ++to;
        }
        const bool nearTop = to - 1 <= kSides;
        const bool nearBottom = from >= rows - 1 - kSides;
        if (!nearTop && !nearBottom) {
            span.top = std::min(span.top, top + from);
            span.bottom = std::max(span.bottom, top + to);
        }
        from = to;
    }
    return span;
}

struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
};

int distance(l_uint32 pixel, const Colour& c) {
    l_int32 r = 0, g = 0, b = 0;
    extractRGBValues(pixel, &r, &g, &b);
    return std::max({std::abs(r - c.r), std::abs(g - c.g), std::abs(b - c.b)});
}

// Columns [left, right) of rows [top, bottom) of a picture.
struct Area {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// `area` within the picture `rgb`.
Area clipped(Pix* rgb, Area area) {
    area.left = std::max(area.left, 0);
    area.right = std::min(area.right, static_cast<int>(pixGetWidth(rgb)));
    area.top = std::max(area.top, 0);
    area.bottom = std::min(area.bottom, static_cast<int>(pixGetHeight(rgb)));
    return area;
}

// The middle colour of `area`, channel by channel: the fields' own, since
// their type covers far less of them than the space between letters does.
Colour fieldColour(Pix* rgb, const Area& area) {
    std::array<std::vector<int>, 3> channels;
    const int wpl = static_cast<int>(pixGetWpl(rgb));
    for (int y = area.top; y < area.bottom; ++y) {
        const l_uint32* row = pixGetData(rgb) + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = area.left; x < area.right; ++x) {
            l_int32 r = 0, g = 0, b = 0;
            extractRGBValues(row[x], &r, &g, &b);
            channels[0].push_back(r);
            channels[1].push_back(g);
            channels[2].push_back(b);
        }
    }
    std::array<int, 3> middle{};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        auto& values = channels[i];
        if (values.empty()) {
            return {};
        }
        const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), at, values.end());
        middle[i] = *at;
    }
    return {middle[0], middle[1], middle[2]};
}

// The first column from `from` on, going by `step` up to `limit`, where an
// upright stroke runs along at least half the rows [top, bottom): the end of
// a field. `limit` when there is none.
int fieldEnd(Pix* upright, int from, int step, int limit, int top, int bottom) {
    const int width = static_cast<int>(pixGetWidth(upright));
    const int wpl = static_cast<int>(pixGetWpl(upright));
    const l_uint32* data = pixGetData(upright);
    for (int x = from; x != limit; x += step) {
        if (x < 0 || x >= width) {
            return x;
        }
        int set = 0;
        for (int y = top; y < bottom; ++y) {
            set += GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x) != 0 ? 1 : 0;
        }
        if (2 * set >= bottom - top) {
            return x;
        }
    }
    return limit;
}

// How far the type in `area` stands from `field`: its farthest pixel.
int typeShade(Pix* rgb, const Area& area, const Colour& field) {
    const int wpl = static_cast<int>(pixGetWpl(rgb));
    int farthest = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        const l_uint32* row = pixGetData(rgb) + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = area.left; x < area.right; ++x) {
            farthest = std::max(farthest, distance(row[x], field));
        }
    }
    return farthest;
}

// How far the line in `area` stands from `field`: of the columns that stand
// out over most of its height (not a letter's stem beside it, which stops
// short), the one standing out most, by its median. Nothing when no column
// does.
std::optional<int> lineShade(Pix* rgb, const Area& area, const Colour& field) {
    const int wpl = static_cast<int>(pixGetWpl(rgb));
    const int rows = area.bottom - area.top;
    std::optional<int> shade;
    std::vector<int> distances;
    for (int x = area.left; x < area.right; ++x) {
        distances.clear();
        int marked = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            const l_uint32* row = pixGetData(rgb) + static_cast<std::ptrdiff_t>(y) * wpl;
            distances.push_back(distance(row[x], field));
            marked += distances.back() > kNoise ? 1 : 0;
        }
        if (rows == 0 || 4 * marked < 3 * rows) {
            continue;
        }
        const auto middle = distances.begin() + static_cast<std::ptrdiff_t>(rows / 2);
        std::nth_element(distances.begin(), middle, distances.end());
        shade = std::max(shade.value_or(0), *middle);
    }
    return shade;
}

}  // namespace

std::vector<TextBox> FieldDividers::find(Pix* strokes, Pix* rgb, int letterHeight,
                                         int wordGap) const {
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
        // The stem of a j, a g or an l stands out above and below the letters
        // right beside it too, but not above the tallest letters of the words
        // around it (as far as the next upright stroke: the field's end): a
        // divider stands out above and below them all.
        const int farLeft =
            fieldEnd(upright.get(), x - kSides - 1, -1, x - kLineReach * wordGap, y, y + h);
        const int farRight =
            fieldEnd(upright.get(), x + w + kSides, 1, x + w + kLineReach * wordGap, y, y + h);
        const Span lineLeft = rowsInked(rest.get(), farLeft + 1, x - kSides, y, y + h);
        const Span lineRight = rowsInked(rest.get(), x + w + kSides, farRight, y, y + h);
        const Span beside{std::min({left.top, right.top, lineLeft.top, lineRight.top}),
                          std::max({left.bottom, right.bottom, lineLeft.bottom, lineRight.bottom})};
        if (beside.top - y < margin || y + h - beside.bottom < margin) {
            continue;
        }
        // A divider in the type's own shade (a tab's frame) stands nearly
        // twice as tall as the words beside it; a shorter one is drawn in a
        // shade between its fields' colour and the type's, where a stem is
        // in the type's own. A step is marked at the pixel before it: the
        // columns around the marks are looked at.
        if (10 * h >= kTallDividerTenths * (beside.bottom - beside.top)) {
            dividers.push_back({x, y, x + w, y + h});
            continue;
        }
        const Area around = clipped(rgb, {x - wordGap, x + w + wordGap, beside.top, beside.bottom});
        const Colour field = fieldColour(rgb, around);
        const std::optional<int> shade =
            lineShade(rgb, clipped(rgb, {x - 1, x + w + 2, y, y + h}), field);
        const int type = std::max(
            typeShade(rgb, clipped(rgb, {x - wordGap, x - kSides, beside.top, beside.bottom}),
                      field),
            typeShade(
                rgb, clipped(rgb, {x + w + kSides + 1, x + w + wordGap, beside.top, beside.bottom}),
                field));
        if (shade && 10 * *shade <= kStrongestDividerTenths * type) {
            dividers.push_back({x, y, x + w, y + h});
        }
    }
    boxaDestroy(&found);
    return dividers;
}

}  // namespace quillark
