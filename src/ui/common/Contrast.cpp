#include "ui/common/Contrast.h"

#include <algorithm>
#include <cmath>

namespace quillark::ui {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(static_cast<float>(channel(from.redF(), to.redF())),
                            static_cast<float>(channel(from.greenF(), to.greenF())),
                            static_cast<float>(channel(from.blueF(), to.blueF())));
}

}  // namespace

double Contrast::luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double Contrast::ratio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor Contrast::toned(const QColor& foreground, const QColor& background, double share,
                       double minimum) {
    // A few steps back towards the foreground are enough: the ratio only grows
    // as the share shrinks.
    constexpr int kSteps = 8;
    for (int step = 0; step < kSteps; ++step) {
        const QColor candidate = mix(foreground, background, share * (kSteps - step) / kSteps);
        if (ratio(candidate, background) >= minimum) {
            return candidate;
        }
    }
    return foreground.toRgb();
}

}  // namespace quillark::ui
