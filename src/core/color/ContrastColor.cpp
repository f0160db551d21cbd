/*
 * Applies WCAG 2 contrast arithmetic. Components are clamped when a colour is built, linearised
 * into a luminance, and two luminances give a ratio. adjusted() bisects a mix towards black or
 * white until that ratio reaches a minimum.
 */
#include "core/color/ContrastColor.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {
double clampUnit(double value)
{
    if (std::isnan(value) || value < 0)
        return 0;
    return value > 1 ? 1 : value;
}
// The sRGB transfer curve: 0.5 becomes (0.555 / 1.055)^2.4 ≈ 0.214, and values up to 0.04045 are
// scaled linearly.
double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
} // namespace

ContrastColor::ContrastColor(double r, double g, double b) : red(clampUnit(r)), green(clampUnit(g)), blue(clampUnit(b))
{}

double ContrastColor::luminance() const
{
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double ContrastColor::ratio(const ContrastColor &other) const
{
    const double a = luminance();
    const double b = other.luminance();
    // The 0.05 offset keeps the ratio finite: black against white gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

ContrastColor ContrastColor::readableText() const { return ratio(black()) >= ratio(white()) ? black() : white(); }

ContrastColor ContrastColor::adjusted(const ContrastColor &background, double minimum) const
{
    if (ratio(background) >= minimum)
        return *this;
    const ContrastColor target = background.readableText();
    auto mix = [&](double t) {
        return ContrastColor(red + (target.red - red) * t, green + (target.green - green) * t,
                             blue + (target.blue - blue) * t);
    };
    double low = 0;
    double high = 1;
    // Each step halves [low, high]. high is always a mix that met the minimum, or still 1 if none
    // did, so 32 steps leave it within 2^-32 of the least such mix.
    for (int step = 0; step < 32; ++step) {
        const double middle = (low + high) / 2;
        if (mix(middle).ratio(background) >= minimum)
            high = middle;
        else
            low = middle;
    }
    // The pure target when even it does not reach the minimum (mixing at t = 1
    // could be off by a rounding step).
    return high == 1 ? target : mix(high);
}

} // namespace ostrel
