#include "platform/linux/ocr/InkDistances.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

namespace quillark {

namespace {

constexpr int kNoise = kBackgroundNoise;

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

}  // namespace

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

}  // namespace quillark
