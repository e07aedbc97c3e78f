#include "platform/linux/ocr/TextLineFinder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace quillark {

namespace {

// The smallest step between neighbouring pixels, in any colour channel, that
// counts as the edge of a stroke. Small antialiased type on a light page
// steps by 50 or more; JPEG noise and gradients step by far less.
constexpr int kEdgeStep = 36;
// Straight edges longer than this many letter heights (and at least
// kShortestRule) are rules, frames and the sides of boxes, never type.
constexpr int kRuleLetters = 4;
constexpr int kShortestRule = 30;
// Boxes smaller than this are dots, specks and noise.
constexpr int kMinHeight = 5;
constexpr int kMinWidth = 3;

int channelStep(l_uint32 a, l_uint32 b) {
    l_int32 ar = 0, ag = 0, ab = 0, br = 0, bg = 0, bb = 0;
    extractRGBValues(a, &ar, &ag, &ab);
    extractRGBValues(b, &br, &bg, &bb);
    return std::max({std::abs(ar - br), std::abs(ag - bg), std::abs(ab - bb)});
}

PixPtr edgeMap(Pix* rgb) {
    const int width = static_cast<int>(pixGetWidth(rgb));
    const int height = static_cast<int>(pixGetHeight(rgb));
    PixPtr edges(pixCreate(width, height, 1));
    if (!edges) {
        throw std::runtime_error("Can't make the edge map");
    }
    const l_uint32* data = pixGetData(rgb);
    const int wpl = static_cast<int>(pixGetWpl(rgb));
    l_uint32* out = pixGetData(edges.get());
    const int outWpl = static_cast<int>(pixGetWpl(edges.get()));
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        const l_uint32* below = y + 1 < height ? row + wpl : nullptr;
        l_uint32* outRow = out + static_cast<std::ptrdiff_t>(y) * outWpl;
        for (int x = 0; x < width; ++x) {
            const bool across = x + 1 < width && channelStep(row[x], row[x + 1]) >= kEdgeStep;
            const bool down = below != nullptr && channelStep(row[x], below[x]) >= kEdgeStep;
            if (across || down) {
                SET_DATA_BIT(outRow, x);
            }
        }
    }
    return edges;
}

// The edge map without its long straight runs.
PixPtr withoutRules(Pix* edges, int ruleLength) {
    PixPtr across(pixOpenBrick(nullptr, edges, ruleLength, 1));
    PixPtr down(pixOpenBrick(nullptr, edges, 1, ruleLength));
    if (!across || !down) {
        throw std::runtime_error("Can't find the rules");
    }
    PixPtr rest(pixSubtract(nullptr, edges, across.get()));
    if (!rest || !pixSubtract(rest.get(), rest.get(), down.get())) {
        throw std::runtime_error("Can't remove the rules");
    }
    return rest;
}

std::vector<TextBox> boxesOf(Pix* mask) {
    Pixa* parts = nullptr;
    Boxa* found = pixConnComp(mask, &parts, 4);
    pixaDestroy(&parts);
    if (found == nullptr) {
        throw std::runtime_error("Can't find the parts of the picture");
    }
    std::vector<TextBox> boxes;
    const l_int32 count = boxaGetCount(found);
    boxes.reserve(static_cast<std::size_t>(count));
    for (l_int32 i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(found, i, &x, &y, &w, &h);
        boxes.push_back({x, y, x + w, y + h});
    }
    boxaDestroy(&found);
    return boxes;
}

PixPtr closedAcross(Pix* mask, int gap) {
    PixPtr closed(pixCloseSafeBrick(nullptr, mask, gap, 1));
    if (!closed) {
        throw std::runtime_error("Can't join the strokes");
    }
    return closed;
}

// The usual height of a letter's strokes: what gap between them still
// belongs to one line.
int typicalHeight(const std::vector<TextBox>& boxes) {
    std::vector<int> heights;
    for (const TextBox& box : boxes) {
        if (box.height() >= kMinHeight) {
            heights.push_back(box.height());
        }
    }
    if (heights.empty()) {
        return 0;
    }
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return *middle;
}

// The line a part of the picture belongs to: one at least five times its
// height that it stands beside or a pixel or two off, as dots and accents
// stand off their letters. A flat part (an underscore) between two lines set
// close belongs to the one above it.
TextBox* lineOf(std::vector<TextBox>& lines, const TextBox& part) {
    const bool flat = part.width() >= 3 * part.height();
    TextBox* found = nullptr;
    for (TextBox& line : lines) {
        const int reach = std::max(2, line.height() / 4);
        const bool beside = part.left < line.right && line.left < part.right;
        const bool near = part.top < line.bottom + reach && line.top - reach < part.bottom;
        if (!beside || !near || line.height() < 5 * part.height()) {
            continue;
        }
        if (!flat || line.top < part.top) {
            return &line;
        }
        found = &line;
    }
    return found;
}

// The lines among `parts`, the smaller parts that belong to a line joined
// to it, so that they are cut out with it instead of being read on their own.
std::vector<TextBox> linesOf(std::vector<TextBox> parts) {
    std::sort(parts.begin(), parts.end(),
              [](const TextBox& a, const TextBox& b) { return a.height() > b.height(); });
    std::vector<TextBox> lines;
    for (const TextBox& part : parts) {
        if (TextBox* line = lineOf(lines, part)) {
            line->top = std::min(line->top, part.top);
            line->bottom = std::max(line->bottom, part.bottom);
        } else if (part.height() >= kMinHeight && part.width() >= kMinWidth) {
            lines.push_back(part);
        }
    }
    return lines;
}

}  // namespace

std::vector<TextBox> TextLineFinder::find(Pix* rgb) const {
    // First the letters, to learn how large the type is; then, without the
    // rules, the letters joined across the gaps between letters and words.
    const PixPtr edges = edgeMap(rgb);
    const int letterHeight = typicalHeight(boxesOf(closedAcross(edges.get(), 3).get()));
    if (letterHeight == 0) {
        return {};
    }
    const PixPtr strokes =
        withoutRules(edges.get(), std::max(kShortestRule, kRuleLetters * letterHeight));
    const int wordGap = std::clamp(letterHeight, 4, 40);
    std::vector<TextBox> lines = linesOf(boxesOf(closedAcross(strokes.get(), wordGap).get()));
    std::sort(lines.begin(), lines.end(), [](const TextBox& a, const TextBox& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return lines;
}

}  // namespace quillark
