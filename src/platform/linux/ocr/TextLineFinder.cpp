#include "platform/linux/ocr/TextLineFinder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "platform/linux/ocr/FieldDividers.h"
#include "platform/linux/ocr/LoneMarks.h"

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
// A "line" this many letters tall where the steps too small to be edges are
// mostly at least kGrainy is an area of grain ...
constexpr int kGrainyLetters = 4;
constexpr int kGrainy = 8;
// ... and its edges are steps this many times its grain.
constexpr int kGrainEdge = 5;

int channelStep(l_uint32 a, l_uint32 b) {
    l_int32 ar = 0, ag = 0, ab = 0, br = 0, bg = 0, bb = 0;
    extractRGBValues(a, &ar, &ag, &ab);
    extractRGBValues(b, &br, &bg, &bb);
    return std::max({std::abs(ar - br), std::abs(ag - bg), std::abs(ab - bb)});
}

// The largest step from each pixel to its right and lower neighbours, in
// any colour channel.
PixPtr stepMap(Pix* rgb) {
    const int width = static_cast<int>(pixGetWidth(rgb));
    const int height = static_cast<int>(pixGetHeight(rgb));
    PixPtr steps(pixCreate(width, height, 8));
    if (!steps) {
        throw std::runtime_error("Can't make the step map");
    }
    const l_uint32* data = pixGetData(rgb);
    const int wpl = static_cast<int>(pixGetWpl(rgb));
    l_uint32* out = pixGetData(steps.get());
    const int outWpl = static_cast<int>(pixGetWpl(steps.get()));
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        const l_uint32* below = y + 1 < height ? row + wpl : nullptr;
        l_uint32* outRow = out + static_cast<std::ptrdiff_t>(y) * outWpl;
        for (int x = 0; x < width; ++x) {
            const int across = x + 1 < width ? channelStep(row[x], row[x + 1]) : 0;
            const int down = below != nullptr ? channelStep(row[x], below[x]) : 0;
            SET_DATA_BYTE(outRow, x, std::max(across, down));
        }
    }
    return steps;
}

// The pixels of `steps` that step by at least `least`.
PixPtr edgesOf(Pix* steps, int least) {
    PixPtr edges(pixThresholdToBinary(steps, least));
    if (!edges || !pixInvert(edges.get(), edges.get())) {
        throw std::runtime_error("Can't make the edge map");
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

TextBox joinedBoxes(const TextBox& a, const TextBox& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Joins the two words an underscore stands between into one line: in code
// set large, the underscore's cell is wider than the gap that joins letters,
// and it lies below the letters beside it, so "tax_rate" was found as "tax"
// and "rate" and read as two words. An underscore is a flat part about a
// letter wide, low between two lines that end a pixel or two from its ends,
// with no type above it (as there is above the frame of a field). Whether it
// joined two.
bool joinedByUnderscore(std::vector<TextBox>& lines, const TextBox& part) {
    if (part.width() < 3 * part.height()) {
        return false;
    }
    // The line ending just before the part, and the one starting just after.
    std::optional<std::size_t> before;
    std::optional<std::size_t> after;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextBox& line = lines[i];
        const int reach = std::max(2, line.height() / 4);
        const bool low = part.top >= line.top + line.height() / 2 &&
                         part.top <= line.bottom + std::max(2, line.height() / 2);
        const bool letterWide =
            line.height() <= 2 * part.width() && 2 * part.width() <= 3 * line.height();
        if (!low) {
            continue;
        }
        // Type right above the part: it is the frame or rule under a line.
        const int middle = (part.left + part.right) / 2;
        if (line.left <= middle && middle < line.right) {
            return false;
        }
        if (!letterWide) {
            continue;
        }
        if (line.left < part.left && std::abs(part.left - line.right) <= reach) {
            before = i;
        } else if (part.right < line.right && std::abs(line.left - part.right) <= reach) {
            after = i;
        }
    }
    if (!before || !after) {
        return false;
    }
    lines[*before] = joinedBoxes(joinedBoxes(lines[*before], part), lines[*after]);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*after));
    return true;
}

// The lines among `parts`, the smaller parts that belong to a line joined
// to it, so that they are cut out with it instead of being read on their own.
std::vector<TextBox> linesOf(std::vector<TextBox> parts) {
    std::sort(parts.begin(), parts.end(),
              [](const TextBox& a, const TextBox& b) { return a.height() > b.height(); });
    std::vector<TextBox> lines;
    for (const TextBox& part : parts) {
        if (joinedByUnderscore(lines, part)) {
            continue;
        }
        if (TextBox* line = lineOf(lines, part)) {
            line->top = std::min(line->top, part.top);
            line->bottom = std::max(line->bottom, part.bottom);
        } else if (part.height() >= kMinHeight && part.width() >= kMinWidth) {
            lines.push_back(part);
        }
    }
    return lines;
}

// How large the type among `edges` is: the usual height of its letters, with
// the letters of a word joined.
int letterHeightOf(Pix* edges) {
    return typicalHeight(boxesOf(closedAcross(edges, 3).get()));
}

// The lines of type of `letterHeight` among the `edges` of a picture: without
// the rules, the letters joined across the gaps between letters and words.
// Fields drawn edge to edge are kept apart, given the picture `rgb`, where a
// divider stands between them, however close their words come to it.
TextLineFinder::Found linesIn(Pix* edges, int letterHeight, Pix* rgb) {
    if (letterHeight == 0) {
        return {};
    }
    const PixPtr strokes =
        withoutRules(edges, std::max(kShortestRule, kRuleLetters * letterHeight));
    const int wordGap = std::clamp(letterHeight, 4, 40);
    std::vector<TextBox> dividers;
    if (rgb != nullptr) {
        dividers = FieldDividers().find(strokes.get(), rgb, letterHeight, wordGap);
    }
    const PixPtr lone = loneMarks(strokes.get(), letterHeight);
    if (!pixSubtract(strokes.get(), strokes.get(), lone.get())) {
        throw std::runtime_error("Can't leave out the marks that stand alone");
    }
    const PixPtr joined = closedAcross(strokes.get(), wordGap);
    for (const TextBox& divider : dividers) {
        Box* area = boxCreate(divider.left, divider.top, divider.width(), divider.height());
        const l_int32 cleared = pixClearInRect(joined.get(), area);
        boxDestroy(&area);
        if (cleared != 0) {
            throw std::runtime_error("Can't keep the fields apart");
        }
    }
    return {linesOf(boxesOf(joined.get())), std::move(dividers), boxesOf(lone.get())};
}

// How grainy the background within `box` is: the middle of the steps too
// small to be edges. Flat fills and antialiased type on them step by almost
// nothing between their edges; photo grain and film noise step by a little
// almost everywhere.
int grainOf(Pix* steps, const TextBox& box) {
    std::array<int, kEdgeStep> counts{};
    int total = 0;
    const l_uint32* data = pixGetData(steps);
    const int wpl = static_cast<int>(pixGetWpl(steps));
    for (int y = box.top; y < box.bottom; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = box.left; x < box.right; ++x) {
            const int step = static_cast<int>(GET_DATA_BYTE(row, x));
            if (step < kEdgeStep) {
                ++counts[static_cast<std::size_t>(step)];
                ++total;
            }
        }
    }
    int seen = 0;
    for (int step = 0; step < kEdgeStep; ++step) {
        seen += counts[static_cast<std::size_t>(step)];
        if (2 * seen > total) {
            return step;
        }
    }
    return 0;
}

bool overlap(const TextBox& a, const TextBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool within(const TextBox& inner, const TextBox& outer) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

// `boxes` with those that overlap joined into one, until none overlap.
std::vector<TextBox> joinedAreas(std::vector<TextBox> boxes) {
    std::vector<TextBox> areas;
    while (!boxes.empty()) {
        TextBox area = boxes.back();
        boxes.pop_back();
        for (bool grown = true; grown;) {
            const auto apart = std::partition(boxes.begin(), boxes.end(), [&](const TextBox& box) {
                return !overlap(box, area);
            });
            grown = apart != boxes.end();
            for (auto it = apart; it != boxes.end(); ++it) {
                area = {std::min(area.left, it->left), std::min(area.top, it->top),
                        std::max(area.right, it->right), std::max(area.bottom, it->bottom)};
            }
            boxes.erase(apart, boxes.end());
        }
        areas.push_back(area);
    }
    return areas;
}

TextBox shifted(const TextBox& box, int x, int y) {
    return {box.left + x, box.top + y, box.right + x, box.bottom + y};
}

// The lines within `box`, found again with edges that step above its grain.
// The edges left of the grain are too ragged to tell a divider by.
std::vector<TextBox> linesAboveGrain(Pix* steps, const TextBox& box) {
    const int grain = grainOf(steps, box);
    BOX* area = boxCreate(box.left, box.top, box.width(), box.height());
    PixPtr part(pixClipRectangle(steps, area, nullptr));
    boxDestroy(&area);
    if (!part) {
        throw std::runtime_error("Can't cut out a grainy part");
    }
    const PixPtr edges = edgesOf(part.get(), std::max(kEdgeStep, kGrainEdge * grain));
    std::vector<TextBox> lines = linesIn(edges.get(), letterHeightOf(edges.get()), nullptr).lines;
    for (TextBox& line : lines) {
        line = shifted(line, box.left, box.top);
    }
    return lines;
}

}  // namespace

TextLineFinder::Found TextLineFinder::findWithDividers(Pix* rgb) const {
    const PixPtr steps = stepMap(rgb);
    const PixPtr edges = edgesOf(steps.get(), kEdgeStep);
    const int letterHeight = letterHeightOf(edges.get());
    Found found = linesIn(edges.get(), letterHeight, rgb);
    std::vector<TextBox>& lines = found.lines;
    // On grain every pixel is an edge and a whole area one "line", far taller
    // than the type: only the type stands out from the grain by far more
    // than the grain steps itself. The lines found on flat parts of a grainy
    // area (a button) are found again with it.
    std::vector<TextBox> grainy;
    for (const TextBox& line : lines) {
        if (line.height() >= kGrainyLetters * letterHeight &&
            grainOf(steps.get(), line) >= kGrainy) {
            grainy.push_back(line);
        }
    }
    for (const TextBox& area : joinedAreas(std::move(grainy))) {
        std::erase_if(lines, [&](const TextBox& line) { return within(line, area); });
        std::erase_if(found.dividers,
                      [&](const TextBox& divider) { return within(divider, area); });
        std::erase_if(found.marks, [&](const TextBox& mark) { return within(mark, area); });
        const std::vector<TextBox> again = linesAboveGrain(steps.get(), area);
        lines.insert(lines.end(), again.begin(), again.end());
    }
    std::sort(lines.begin(), lines.end(), [](const TextBox& a, const TextBox& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    return found;
}

}  // namespace quillark
