#include "platform/linux/ocr/LineInk.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quillark {

namespace {

// Colour distances up to this are the background's own noise (JPEG, dither).
constexpr int kNoise = 24;
// A cut whose ink is fainter than this holds no type.
constexpr int kFaintestInk = 40;
// A line marked along this much (in tenths) of a cut's height or width
// crosses it ...
constexpr int kCrossingTenths = 9;
// ... and is a line when at most this many pixels thick.
constexpr int kWidestCrossing = 4;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb rgbOf(l_uint32 pixel) {
    Rgb c;
    extractRGBValues(pixel, &c.r, &c.g, &c.b);
    return c;
}

int distance(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The commonest colour of columns [from, to) of rows [top, bottom) of `cut`:
// the background the line stands on, since type covers far less of a line
// than the space between its letters. Colours are counted in bins together
// with their neighbours, so that a gradient, spread over a few bins, still
// outweighs bold white type.
Rgb background(Pix* cut, int from, int to, int top, int bottom) {
    constexpr int kLevels = 16;
    constexpr int kBins = kLevels * kLevels * kLevels;
    std::vector<int> counts(kBins, 0);
    std::vector<std::array<long, 3>> sums(kBins, {0, 0, 0});
    std::vector<int> used;
    const int wpl = static_cast<int>(pixGetWpl(cut));
    const l_uint32* data = pixGetData(cut);
    for (int y = top; y < bottom; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = from; x < to; ++x) {
            const Rgb c = rgbOf(row[x]);
            const int bin = ((c.r >> 4) * kLevels + (c.g >> 4)) * kLevels + (c.b >> 4);
            const auto at = static_cast<std::size_t>(bin);
            if (counts[at]++ == 0) {
                used.push_back(bin);
            }
            sums[at][0] += c.r;
            sums[at][1] += c.g;
            sums[at][2] += c.b;
        }
    }
    // The bins around `bin`, and which of them holds the most pixels.
    const auto neighbourhood = [&](int bin) {
        const int r = bin / (kLevels * kLevels);
        const int g = bin / kLevels % kLevels;
        const int b = bin % kLevels;
        std::pair<int, int> totalAndFullest{0, bin};
        for (int nr = std::max(0, r - 1); nr <= std::min(kLevels - 1, r + 1); ++nr) {
            for (int ng = std::max(0, g - 1); ng <= std::min(kLevels - 1, g + 1); ++ng) {
                for (int nb = std::max(0, b - 1); nb <= std::min(kLevels - 1, b + 1); ++nb) {
                    const int near = (nr * kLevels + ng) * kLevels + nb;
                    const int count = counts[static_cast<std::size_t>(near)];
                    totalAndFullest.first += count;
                    if (count > counts[static_cast<std::size_t>(totalAndFullest.second)]) {
                        totalAndFullest.second = near;
                    }
                }
            }
        }
        return totalAndFullest;
    };
    int best = used.front();
    int bestScore = -1;
    for (int bin : used) {
        const auto [score, fullest] = neighbourhood(bin);
        if (score > bestScore) {
            best = fullest;
            bestScore = score;
        }
    }
    const auto at = static_cast<std::size_t>(best);
    const long n = counts[at];
    return {static_cast<int>(sums[at][0] / n), static_cast<int>(sums[at][1] / n),
            static_cast<int>(sums[at][2] / n)};
}

// The colour of column `x` over rows [top, bottom), when the column is of
// one colour there, as between letters and beside them. JPEG spreads the
// colour of a small saturated label over twice the noise of a plain page.
std::optional<Rgb> plainColour(Pix* cut, int x, int top, int bottom) {
    const int wpl = static_cast<int>(pixGetWpl(cut));
    const l_uint32* data = pixGetData(cut);
    Rgb low{255, 255, 255};
    Rgb high{0, 0, 0};
    Rgb sum;
    for (int y = top; y < bottom; ++y) {
        const Rgb c = rgbOf(data[static_cast<std::ptrdiff_t>(y) * wpl + x]);
        low = {std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b)};
        high = {std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b)};
        sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
    }
    if (bottom <= top || distance(low, high) > 2 * kNoise) {
        return std::nullopt;
    }
    const int n = bottom - top;
    return Rgb{sum.r / n, sum.g / n, sum.b / n};
}

// Where the line's background changes colour: the line may run over small
// coloured labels set side by side, each with type of its own, and the page
// between them. A background shows as a run of columns of one colour, wider
// than a letter's stem. Where a run's colour differs from the run before it,
// the line is cut at the end of the run before and at the start of this one:
// what lies between them (the type on a label, the fringe around it) is
// a stretch of its own.
std::vector<int> backgroundChanges(Pix* cut, int top, int bottom) {
    const int width = static_cast<int>(pixGetWidth(cut));
    const int narrowest = std::max(3, (bottom - top) / 2);
    std::vector<int> changes;
    std::optional<Rgb> last;  // the colour of the last run wide enough
    std::optional<Rgb> run;   // the colour of the run of plain columns at x
    int runStart = 0;
    int afterLast = 0;  // the first column after the last wide run
    for (int x = 0; x <= width; ++x) {
        const std::optional<Rgb> colour =
            x < width ? plainColour(cut, x, top, bottom) : std::nullopt;
        if (run && colour && distance(*run, *colour) <= kNoise) {
            run = colour;
            continue;
        }
        if (run && x - runStart >= narrowest) {
            if (last && distance(*last, *run) > 2 * kNoise) {
                changes.push_back(afterLast);
                if (runStart > afterLast) {
                    changes.push_back(runStart);
                }
            }
            last = run;
            afterLast = x;
        }
        run = colour;
        runStart = x;
    }
    return changes;
}

// How many pixels of columns [from, to) of rows [top, bottom) of `cut` are
// within the noise of `colour`.
int pixelsNear(Pix* cut, const Rgb& colour, int from, int to, int top, int bottom) {
    const int wpl = static_cast<int>(pixGetWpl(cut));
    const l_uint32* data = pixGetData(cut);
    int near = 0;
    for (int y = top; y < bottom; ++y) {
        const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (int x = from; x < to; ++x) {
            near += distance(rgbOf(row[x]), colour) <= kNoise ? 1 : 0;
        }
    }
    return near;
}

// Whether the commonest colour of a stretch of a line, far from that of the
// line as a whole (`whole`) while the stretches beside it (`before`, `after`,
// when there are) have it as theirs, is the type's own colour: bold type set
// close covers more of the middle rows of a short stretch than the space
// between its letters does. So it is when much of the stretch, columns
// [from, to) of rows [top, bottom) of `cut`, still has `whole`. On a
// gradient the line's commonest colour may be its type's, but then no
// stretch has it as its own.
bool typeTookTheStretch(Pix* cut, const Rgb& own, const Rgb& whole, const Rgb* before,
                        const Rgb* after, int from, int to, int top, int bottom) {
    const auto isWhole = [&](const Rgb* colour) {
        return colour == nullptr || distance(*colour, whole) <= 2 * kNoise;
    };
    if (distance(own, whole) <= 2 * kNoise || (before == nullptr && after == nullptr) ||
        !isWhole(before) || !isWhole(after)) {
        return false;
    }
    const int area = (to - from) * (bottom - top);
    return 4 * pixelsNear(cut, whole, from, to, top, bottom) >= area;
}

// The backgrounds of the `count` stretches of even width of columns
// [start, end) of `cut` (a line without a change of background), taken from
// rows [top, bottom).
std::vector<Rgb> stretchBackgrounds(Pix* cut, int start, int end, int count, int top, int bottom) {
    const auto from = [&](int i) { return start + (end - start) * i / count; };
    std::vector<Rgb> papers;
    bool agree = true;
    for (int i = 0; i < count; ++i) {
        const Rgb paper = background(cut, from(i), from(i + 1), top, bottom);
        agree = agree && (papers.empty() || distance(papers.back(), paper) <= 2 * kNoise);
        papers.push_back(paper);
    }
    if (agree) {
        return papers;
    }
    // Where neighbouring stretches disagree, one may have taken its type's
    // colour (or the line runs over a steep gradient).
    const std::vector<Rgb> owns = papers;
    const Rgb whole = background(cut, start, end, top, bottom);
    for (std::size_t i = 0; i < owns.size(); ++i) {
        const Rgb* before = i > 0 ? &owns[i - 1] : nullptr;
        const Rgb* after = i + 1 < owns.size() ? &owns[i + 1] : nullptr;
        const int index = static_cast<int>(i);
        if (typeTookTheStretch(cut, owns[i], whole, before, after, from(index), from(index + 1),
                               top, bottom)) {
            papers[i] = whole;
        }
    }
    return papers;
}

// Each pixel's distance from the background of its stretch of the line. The
// background is taken per stretch a few line heights wide, so a gradient
// behind a long line is followed, never across a change of background, and
// from the middle rows of the line's box only: a small coloured label's box,
// widened by JPEG's fringes around it, takes in more of the page around the
// label than the label has, though what stands on the label's colour is the
// type.
std::vector<int> inkDistances(Pix* cut, const TextBox& inner) {
    const int width = static_cast<int>(pixGetWidth(cut));
    const int height = static_cast<int>(pixGetHeight(cut));
    const int stretch = std::max(24, 3 * height);
    const int wpl = static_cast<int>(pixGetWpl(cut));
    const l_uint32* data = pixGetData(cut);
    const int quarter = inner.height() >= 4 ? inner.height() / 4 : 0;
    const int top = inner.top + quarter;
    const int bottom = inner.bottom - quarter;
    std::vector<int> bounds = backgroundChanges(cut, top, bottom);
    bounds.push_back(width);
    std::vector<int> ink(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    int start = 0;
    for (int end : bounds) {
        // Stretches of even width: a narrow last one could be mostly type.
        const int count = (end - start + stretch - 1) / stretch;
        const auto from = [&](int i) { return start + (end - start) * i / count; };
        const std::vector<Rgb> papers = stretchBackgrounds(cut, start, end, count, top, bottom);
        for (int i = 0; i < count; ++i) {
            const Rgb& paper = papers[static_cast<std::size_t>(i)];
            const int left = from(i);
            const int right = from(i + 1);
            for (int y = 0; y < height; ++y) {
                const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
                for (int x = left; x < right; ++x) {
                    ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] = distance(rgbOf(row[x]), paper);
                }
            }
        }
        start = end;
    }
    return ink;
}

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
