#include "platform/linux/ocr/LoneMarks.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "platform/linux/ocr/TextBox.h"

namespace quillark {

namespace {

// Whether `type` holds strokes within `left`..`right` that stand on the
// baseline at `bottom` and rise about half a letter above it, as letters do.
bool typeStandsOn(Pix* type, int left, int right, int bottom, int letterHeight) {
    const int tolerance = std::max(2, letterHeight / 6);
    const int top = std::max(0, bottom - letterHeight);
    left = std::max(0, left);
    right = std::min(right, static_cast<int>(pixGetWidth(type)));
    const int below = std::min(bottom + tolerance, static_cast<int>(pixGetHeight(type)) - 1);
    if (right <= left || below < top) {
        return false;
    }
    Box* area = boxCreate(left, top, right - left, below - top + 1);
    Pix* part = pixClipRectangle(type, area, nullptr);
    boxDestroy(&area);
    if (part == nullptr) {
        return false;
    }
    Box* ink = nullptr;
    const bool empty = pixClipToForeground(part, nullptr, &ink) != 0 || ink == nullptr;
    pixDestroy(&part);
    if (empty) {
        return false;
    }
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxGetGeometry(ink, &x, &y, &w, &h);
    boxDestroy(&ink);
    return top + y + h - 1 >= bottom - tolerance && top + y <= bottom - letterHeight / 2;
}

// Puts back into `type` the dots of `dots` that stand on the baseline between
// two pieces of type, within about a letter's height on each side, and takes
// them out of `dots`: a full stop in a name set in a wide fixed-width cell
// ("export_test.rs") stands further from its letters than a dot beside a
// letter does, yet between them. A ruler's dots stand between one another,
// with type on one side at most.
void keepDotsBetweenType(Pix* dots, Pix* type, int letterHeight) {
    Boxa* found = pixConnCompBB(dots, 8);
    if (found == nullptr) {
        throw std::runtime_error("Can't find the dots of the picture");
    }
    // Told against the type alone, before any dot is put back.
    std::vector<std::array<l_int32, 4>> between;
    const l_int32 count = boxaGetCount(found);
    for (l_int32 i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(found, i, &x, &y, &w, &h);
        const int bottom = y + h - 1;
        if (typeStandsOn(type, x - letterHeight, x, bottom, letterHeight) &&
            typeStandsOn(type, x + w, x + w + letterHeight, bottom, letterHeight)) {
            between.push_back({x, y, w, h});
        }
    }
    boxaDestroy(&found);
    for (const auto& [x, y, w, h] : between) {
        // A dot's box is too small to take in much of another part.
        pixRasterop(type, x, y, w, h, PIX_PAINT, dots, x, y);
        pixRasterop(dots, x, y, w, h, PIX_CLR, nullptr, 0, 0);
    }
}

// Marks by the band of `band` rows their top lies in, each band's sorted by
// their left edge: a mark's row is looked up without going through the
// marks of the rest of the picture, as grain leaves by the thousand.
std::vector<std::vector<TextBox>> marksByBand(const std::vector<TextBox>& marks, int band,
                                              int height) {
    std::vector<std::vector<TextBox>> bands(static_cast<std::size_t>(height / band + 1));
    for (const TextBox& mark : marks) {
        bands[static_cast<std::size_t>(mark.top / band)].push_back(mark);
    }
    for (std::vector<TextBox>& inBand : bands) {
        std::sort(inBand.begin(), inBand.end(),
                  [](const TextBox& a, const TextBox& b) { return a.left < b.left; });
    }
    return bands;
}

// How many of the marks in `bands` (of `band` rows; every mark narrower and
// lower than a band) stand in the row of `mark`, more than `apart` and at
// most `reach` to its left or right; counted up to `enough`. The strokes of
// one short word (the bars of "!!!") stand closer than `apart`.
int marksInRow(const std::vector<std::vector<TextBox>>& bands, int band, const TextBox& mark,
               int apart, int reach, int enough) {
    const int first = std::max(0, mark.top - band + 1) / band;
    const int last = std::min(static_cast<int>(bands.size()) - 1, (mark.bottom - 1) / band);
    int count = 0;
    for (int b = first; b <= last && count < enough; ++b) {
        const std::vector<TextBox>& inBand = bands[static_cast<std::size_t>(b)];
        auto at = std::lower_bound(inBand.begin(), inBand.end(), mark.left - reach - band,
                                   [](const TextBox& box, int x) { return box.left < x; });
        for (; at != inBand.end() && at->left <= mark.right + reach && count < enough; ++at) {
            const bool beside = at->right >= mark.left - reach;
            const bool apartFrom = at->right < mark.left - apart || at->left > mark.right + apart;
            const bool inRow = at->top < mark.bottom && at->bottom > mark.top;
            count += beside && apartFrom && inRow ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

PixPtr loneMarks(Pix* strokes, int letterHeight) {
    const int dot = letterHeight / 3;
    const int thin = std::max(2, letterHeight / 5);
    const int dotReach = std::max(2, letterHeight / 4);
    const int tickReach = std::max(3, 3 * letterHeight / 2);
    const int rowReach = 12 * letterHeight;
    Boxa* found = pixConnCompBB(strokes, 8);
    if (found == nullptr) {
        throw std::runtime_error("Can't find the marks of the picture");
    }
    std::vector<TextBox> dotBoxes;
    std::vector<TextBox> tickBoxes;
    const l_int32 count = boxaGetCount(found);
    for (l_int32 i = 0; i < count; ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(found, i, &x, &y, &w, &h);
        if (w <= dot && h <= dot) {
            dotBoxes.push_back({x, y, x + w, y + h});
        } else if (w <= thin && h < letterHeight) {
            tickBoxes.push_back({x, y, x + w, y + h});
        }
    }
    boxaDestroy(&found);
    const int width = static_cast<int>(pixGetWidth(strokes));
    const int height = static_cast<int>(pixGetHeight(strokes));
    std::vector<TextBox> marks = dotBoxes;
    marks.insert(marks.end(), tickBoxes.begin(), tickBoxes.end());
    const int band = std::max(1, letterHeight);
    const std::vector<std::vector<TextBox>> bands = marksByBand(marks, band, height);
    PixPtr dots(pixCreate(width, height, 1));
    PixPtr ticks(pixCreate(width, height, 1));
    if (!dots || !ticks) {
        throw std::runtime_error("Can't find the marks of the picture");
    }
    // A mark's box is too small to take in much of another part.
    const auto paint = [&](Pix* into, const TextBox& box) {
        pixRasterop(into, box.left, box.top, box.width(), box.height(), PIX_PAINT, strokes,
                    box.left, box.top);
    };
    for (const TextBox& box : dotBoxes) {
        paint(dots.get(), box);
    }
    for (const TextBox& box : tickBoxes) {
        if (marksInRow(bands, band, box, letterHeight, rowReach, 2) >= 2) {
            paint(ticks.get(), box);
        }
    }
    PixPtr rest(pixSubtract(nullptr, strokes, dots.get()));
    if (!rest || !pixSubtract(rest.get(), rest.get(), ticks.get())) {
        throw std::runtime_error("Can't find the marks of the picture");
    }
    // The ticks near the rest of the strokes, then the dots near those or
    // near a tick kept (the dot of an i): what the strokes grown by the
    // reach touch.
    const auto near = [&](Pix* marks, Pix* type, int reach) {
        PixPtr grown(pixDilateBrick(nullptr, type, 2 * reach + 1, 2 * reach + 1));
        if (!grown || !pixAnd(grown.get(), grown.get(), marks)) {
            throw std::runtime_error("Can't find the marks near the type");
        }
        PixPtr kept(pixSeedfillBinary(nullptr, grown.get(), marks, 8));
        if (!kept) {
            throw std::runtime_error("Can't find the marks near the type");
        }
        return kept;
    };
    const PixPtr keptTicks = near(ticks.get(), rest.get(), tickReach);
    if (!pixOr(rest.get(), rest.get(), keptTicks.get())) {
        throw std::runtime_error("Can't find the marks near the type");
    }
    const PixPtr keptDots = near(dots.get(), rest.get(), dotReach);
    PixPtr lone(pixSubtract(nullptr, ticks.get(), keptTicks.get()));
    if (!lone || !pixSubtract(dots.get(), dots.get(), keptDots.get())) {
        throw std::runtime_error("Can't find the marks that stand alone");
    }
    keepDotsBetweenType(dots.get(), rest.get(), letterHeight);
    if (!pixOr(lone.get(), lone.get(), dots.get())) {
        throw std::runtime_error("Can't find the marks that stand alone");
    }
    return lone;
}

}  // namespace quillark
