#include "platform/linux/ocr/LineInk.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/linux/ocr/InkDistances.h"

namespace quillark {

namespace {

// Colour distances up to this are the background's own noise (JPEG, dither).
constexpr int kNoise = kBackgroundNoise;
// A cut whose ink is fainter than this holds no type.
constexpr int kFaintestInk = 40;
// A line marked along this much (in tenths) of a cut's height or width
// crosses it ...
constexpr int kCrossingTenths = 9;
// ... and is a line when at most this many pixels thick.
constexpr int kWidestCrossing = 4;

// `ink` (of a cut `width` pixels wide whose top left corner is at `origin` in
// the picture) without the dividers among `dividers`: the columns around
// each that stand out from the background over most of its height, which no
// letter beside it does. Painted out as strokes running into the cut's edge
// instead, a divider would take the letters touching it with it.
void eraseDividers(std::vector<int>& ink, int width, const TextBox& origin,
                   const std::vector<TextBox>& dividers) {
    const int height = static_cast<int>(ink.size()) / width;
    for (const TextBox& divider : dividers) {
        const int top = std::max(0, divider.top - 1 - origin.top);
        const int bottom = std::min(height, divider.bottom + 1 - origin.top);
        // A step is marked at the pixel before it: the columns of a line
        // whose far side steps too little to be marked (a frame of nearly
        // its colour beside it) run two columns past its mark.
        const int from = std::max(0, divider.left - 1 - origin.left);
        const int to = std::min(width, divider.right + 2 - origin.left);
        for (int x = from; x < to && top < bottom; ++x) {
            const auto at = [&](int y) -> int& {
                return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)];
            };
            int marked = 0;
            for (int y = top; y < bottom; ++y) {
                marked += at(y) > kNoise ? 1 : 0;
            }
            if (4 * marked < 3 * (bottom - top)) {
                continue;
            }
            for (int y = top; y < bottom; ++y) {
                at(y) = 0;
            }
        }
    }
}

// The thin runs of `marked` (counts along each column, or each row) that
// cross a cut `length` long whose line's own strokes span `own` of it: marked
// along more than the line's strokes could be and along most of the cut. A
// wider run is an area, not a line.
std::vector<std::pair<int, int>> thinCrossings(const std::vector<int>& marked, int length,
                                               int own) {
    const auto crosses = [&](int i) {
        const int count = marked[static_cast<std::size_t>(i)];
        return count > own && 10 * count >= kCrossingTenths * length;
    };
    std::vector<std::pair<int, int>> runs;
    const int count = static_cast<int>(marked.size());
    for (int from = 0; from < count;) {
        if (!crosses(from)) {
            ++from;
            continue;
        }
        int to = from;
        while (to < count && crosses(to)) {
            ++to;
        }
        if (to - from <= kWidestCrossing) {
            runs.emplace_back(from, to);
        }
        from = to;
    }
    return runs;
}

// `gray` (a line's cut, dark on white, its strokes within `inner`) without
// the thin lines that cross it, out of `inner` into the padding on both sides:
// the rules of a table's grid, faint as they may be, which no letter of the
// line reaches. Left in, even a faint one is read as a sign stuck to the word
// beside it.
void eraseCrossingLines(Pix* gray, const TextBox& inner) {
    const int width = static_cast<int>(pixGetWidth(gray));
    const int height = static_cast<int>(pixGetHeight(gray));
    const int wpl = static_cast<int>(pixGetWpl(gray));
    std::vector<int> markedInColumn(static_cast<std::size_t>(width), 0);
    std::vector<int> markedInRow(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const l_uint32* row = pixGetData(gray) + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = 0; x < width; ++x) {
            if (GET_DATA_BYTE(row, x) < 255) {
                ++markedInColumn[static_cast<std::size_t>(x)];
                ++markedInRow[static_cast<std::size_t>(y)];
            }
        }
    }
    for (const auto& [from, to] : thinCrossings(markedInColumn, height, inner.height())) {
        pixRasterop(gray, from, 0, to - from, height, PIX_SET, nullptr, 0, 0);
    }
    for (const auto& [from, to] : thinCrossings(markedInRow, width, inner.width())) {
        pixRasterop(gray, 0, from, width, to - from, PIX_SET, nullptr, 0, 0);
    }
}

// `inner` reaching over the dividers beside it, up to the column after each:
// a letter set against a divider then stands clear of the edge of the line's
// box, instead of running into it as a frame does.
TextBox overDividers(TextBox inner, const TextBox& origin, const std::vector<TextBox>& dividers) {
    const int width = origin.width();
    for (const TextBox& divider : dividers) {
        const int from = divider.left - origin.left;
        const int to = divider.right - origin.left;
        const int top = divider.top - origin.top;
        const int bottom = divider.bottom - origin.top;
        if (top >= inner.bottom || bottom <= inner.top) {
            continue;
        }
        // A divider whose edge the box ends on reaches over it too: the box
        // was cut at the divider's first column, where the letter set
        // against it may still have a pixel of its fringe.
        if (from <= inner.right + 1 && to >= inner.right) {
            inner.right = std::min(width, to + 1);
        }
        if (to >= inner.left - 1 && from <= inner.left) {
            inner.left = std::max(0, from - 1);
        }
    }
    return inner;
}

// How far the type's own colour is from the background: a high percentile of
// the distances of the pixels that are not background, which the cores of
// the strokes reach.
int inkStrength(const std::vector<int>& ink) {
    std::vector<int> marked;
    for (int d : ink) {
        if (d > kNoise) {
            marked.push_back(d);
        }
    }
    if (marked.size() < 4) {
        return 0;
    }
    const auto at = marked.begin() + static_cast<std::ptrdiff_t>(marked.size() * 9 / 10);
    std::nth_element(marked.begin(), at, marked.end());
    return *at;
}

// The straight runs of `own` at least `length` long and thinner than
// kThickestRule: lines, not the edge of a filled area.
constexpr int kThickestRule = 4;
// A letter set against a rule is at least this tall (in tenths) as the
// tallest letter kept on its own.
constexpr int kLetterAgainstRuleTenths = 6;

PixPtr thinRuns(Pix* own, int width, int height, int thickWidth, int thickHeight) {
    PixPtr runs(pixOpenBrick(nullptr, own, width, height));
    PixPtr thick(pixOpenBrick(nullptr, own, thickWidth, thickHeight));
    if (!runs || !thick || !pixSubtract(runs.get(), runs.get(), thick.get())) {
        throw std::runtime_error("Can't find the rules at the edge of a line");
    }
    return runs;
}

// `own` without the thin straight runs that reach its edge: the sides of a
// frame or the rules of a table running out of the line's box. What is left
// of a letter set against such a rule no longer runs out of the box with it.
PixPtr withoutRulesAtEdge(Pix* own, int length) {
    PixPtr across = thinRuns(own, length, 1, length, kThickestRule);
    const PixPtr down = thinRuns(own, 1, length, kThickestRule, length);
    if (!pixOr(across.get(), across.get(), down.get())) {
        throw std::runtime_error("Can't find the rules at the edge of a line");
    }
    PixPtr inside(pixRemoveBorderConnComps(across.get(), 4));
    if (!inside) {
        throw std::runtime_error("Can't find the rules at the edge of a line");
    }
    PixPtr rest(pixSubtract(nullptr, own, across.get()));
    if (!rest || !pixOr(rest.get(), rest.get(), inside.get())) {
        throw std::runtime_error("Can't find the rules at the edge of a line");
    }
    return rest;
}

// The height of the tallest part of `mask`; 0 when it has none.
int tallestPart(Pix* mask) {
    Boxa* parts = pixConnComp(mask, nullptr, 4);
    if (parts == nullptr) {
        throw std::runtime_error("Can't find the strokes at the edge of a line");
    }
    int tallest = 0;
    for (l_int32 i = 0; i < boxaGetCount(parts); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(parts, i, &x, &y, &w, &h);
        tallest = std::max(tallest, static_cast<int>(h));
    }
    boxaDestroy(&parts);
    return tallest;
}

// Adds to `kept` (the strokes of `own` that stay clear of its edge) the
// letters of `own` that only touch a rule running out of it: what stands
// clear of the edge once those rules are gone and is about as tall as the
// letters kept (a corner of a rounded frame is not).
void addLettersAgainstRules(Pix* kept, Pix* own, int height) {
    const int tallest = tallestPart(kept);
    if (tallest == 0) {
        return;
    }
    const PixPtr unruled = withoutRulesAtEdge(own, std::max(5, height / 3));
    PixPtr freed(pixRemoveBorderConnComps(unruled.get(), 4));
    if (!freed || !pixSubtract(freed.get(), freed.get(), kept)) {
        throw std::runtime_error("Can't find the strokes at the edge of a line");
    }
    Pixa* pieces = nullptr;
    Boxa* boxes = pixConnComp(freed.get(), &pieces, 4);
    if (boxes == nullptr) {
        throw std::runtime_error("Can't find the strokes at the edge of a line");
    }
    for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        if (10 * h < kLetterAgainstRuleTenths * tallest) {
            continue;
        }
        Pix* piece = pixaGetPix(pieces, i, L_CLONE);
        if (piece != nullptr) {
            pixRasterop(kept, x, y, w, h, PIX_PAINT, piece, 0, 0);
            pixDestroy(&piece);
        }
    }
    pixaDestroy(&pieces);
    boxaDestroy(&boxes);
}

// The strokes of `solid` (1 bit per pixel) that are not part of the line in
// `inner`: whatever lies outside it (the next line's descenders, the page
// around a button), and whatever runs out of it (a table rule, a frame), but
// not a letter that only touches a rule running out of it.
PixPtr strayStrokes(Pix* solid, const TextBox& inner) {
    const int width = static_cast<int>(pixGetWidth(solid));
    const int height = static_cast<int>(pixGetHeight(solid));
    PixPtr stray(pixCopy(nullptr, solid));
    PixPtr line(pixCreate(width, height, 1));
    Box* area = boxCreate(inner.left, inner.top, inner.width(), inner.height());
    Pix* own = pixClipRectangle(solid, area, nullptr);
    boxDestroy(&area);
    PixPtr ownPix(own);
    if (!stray || !line || !ownPix) {
        throw std::runtime_error("Can't find the strokes at the edge of a line");
    }
    PixPtr kept(pixRemoveBorderConnComps(ownPix.get(), 4));
    if (!kept) {
        throw std::runtime_error("Can't find the strokes at the edge of a line");
    }
    addLettersAgainstRules(kept.get(), ownPix.get(), inner.height());
    pixRasterop(line.get(), inner.left, inner.top, inner.width(), inner.height(), PIX_SRC,
                kept.get(), 0, 0);
    pixSubtract(stray.get(), stray.get(), line.get());
    // Their antialiased fringe goes too, but not into the line's own strokes.
    PixPtr grown(pixDilateBrick(nullptr, stray.get(), 3, 3));
    if (!grown) {
        throw std::runtime_error("Can't find the strokes at the edge of a line");
    }
    pixSubtract(grown.get(), grown.get(), line.get());
    return grown;
}

}  // namespace

PixPtr LineInk::cut(Pix* rgb, const TextBox& box, int padding,
                    const std::vector<TextBox>& dividers) const {
    const int left = std::max(0, box.left - padding);
    const int top = std::max(0, box.top - padding);
    const int right = std::min(static_cast<int>(pixGetWidth(rgb)), box.right + padding);
    const int bottom = std::min(static_cast<int>(pixGetHeight(rgb)), box.bottom + padding);
    if (right <= left || bottom <= top) {
        return nullptr;
    }
    Box* area = boxCreate(left, top, right - left, bottom - top);
    PixPtr cut(pixClipRectangle(rgb, area, nullptr));
    boxDestroy(&area);
    if (!cut) {
        throw std::runtime_error("Can't cut out a line of the image");
    }
    const int width = right - left;
    const int height = bottom - top;
    // The line's own strokes lie within its box: the box was drawn around
    // them, and a pixel beyond it is at most their antialiased edge.
    const TextBox inner{std::max(0, box.left - 1 - left), std::max(0, box.top - 1 - top),
                        std::min(width, box.right + 1 - left),
                        std::min(height, box.bottom + 1 - top)};
    std::vector<int> ink = inkDistances(cut.get(), inner);
    const TextBox origin{left, top, right, bottom};
    eraseDividers(ink, width, origin, dividers);
    const int strength = inkStrength(ink);
    if (strength < kFaintestInk) {
        return nullptr;
    }
    PixPtr gray(pixCreate(width, height, 8));
    PixPtr solid(pixCreate(width, height, 1));
    if (!gray || !solid) {
        throw std::runtime_error("Can't make a line's picture");
    }
    // Background and noise to white, most of the way to the type's full
    // colour to black, the antialiased fringe in between: thin strokes of small
    // type (an underscore, the bar of an e) never reach the full colour.
    const int faint = std::max(kNoise, strength / 6);
    const int span = std::max(1, strength * 3 / 5 - faint);
    for (int y = 0; y < height; ++y) {
        l_uint32* grayRow =
            pixGetData(gray.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(gray.get());
        l_uint32* solidRow =
            pixGetData(solid.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(solid.get());
        for (int x = 0; x < width; ++x) {
            const int d = ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)];
            const int level = std::clamp((d - faint) * 255 / span, 0, 255);
            SET_DATA_BYTE(grayRow, x, 255 - level);
            if (level >= 64) {
                SET_DATA_BIT(solidRow, x);
            }
        }
    }
    const PixPtr stray = strayStrokes(solid.get(), overDividers(inner, origin, dividers));
    pixSetMasked(gray.get(), stray.get(), 255);
    eraseCrossingLines(gray.get(), inner);
    return gray;
}

}  // namespace quillark
