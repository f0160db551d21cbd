/*
 * Exercises ContrastColor, an RGB colour whose components are clamped to 0..1. It computes
 * luminance, the contrast ratio between two colours, the readable choice of black or white text on
 * it, and a colour moved just far enough to reach a target ratio. The tests pin fixed points of
 * the formula: black against white gives 21, pure red gives 0.2126, and at 0.04045 a channel still
 * takes the linear branch.
 */
#include "core/color/ContrastColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

TEST(ContrastColor, ClampsComponents)
{
    // NaN clamps to 0, and each out-of-range value clamps to its nearer bound.
    const ContrastColor color(-0.2, 1.7, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(color, ContrastColor(0, 1, 0));
    EXPECT_EQ(ContrastColor(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0.5),
              ContrastColor(0, 1, 0.5));
}

TEST(ContrastColor, LuminanceAndRatio)
{
    EXPECT_DOUBLE_EQ(ContrastColor::black().ratio(ContrastColor::white()), 21);
    EXPECT_DOUBLE_EQ(ContrastColor::white().ratio(ContrastColor::black()), 21);
    const ContrastColor grey(0.5, 0.5, 0.5);
    // A colour against itself gives ratio 1, the lowest a ratio can be.
    EXPECT_DOUBLE_EQ(grey.ratio(grey), 1);
    EXPECT_NEAR(grey.luminance(), 0.214, 0.0005);
    const double edge = 0.04045;
    EXPECT_DOUBLE_EQ(ContrastColor(edge, edge, edge).luminance(), edge / 12.92); // linear branch
    EXPECT_DOUBLE_EQ(ContrastColor(1, 0, 0).luminance(), 0.2126);
    const ContrastColor a(0.2, 0.4, 0.6);
    const ContrastColor b(0.9, 0.8, 0.1);
    // Swapping the two colours leaves the ratio unchanged, as these two calls show.
    EXPECT_DOUBLE_EQ(a.ratio(b), b.ratio(a));
}

TEST(ContrastColor, ReadableText)
{
    EXPECT_EQ(ContrastColor::white().readableText(), ContrastColor::black());
    EXPECT_EQ(ContrastColor::black().readableText(), ContrastColor::white());
    // The grey whose ratios to black and white are equal: luminance sqrt(1.05 * 0.05) - 0.05.
    const double target = std::sqrt(1.05 * 0.05) - 0.05;
    // Bisects over grey levels: after 200 halvings, low sits just below the tie luminance and high
    // at or just above it.
    double low = 0, high = 1;
    for (int i = 0; i < 200; ++i) {
        const double middle = (low + high) / 2;
        (ContrastColor(middle, middle, middle).luminance() < target ? low : high) = middle;
    }
    // Just above the tie black reads better (a tie itself goes to black), just below white.
    const ContrastColor above(high, high, high);
    const ContrastColor below(low, low, low);
    // Confirms that high really lies on black's side of the tie before checking which text colour
    // is chosen.
    EXPECT_GE(above.ratio(ContrastColor::black()), above.ratio(ContrastColor::white()));
    EXPECT_EQ(above.readableText(), ContrastColor::black());
    EXPECT_EQ(below.readableText(), ContrastColor::white());
    EXPECT_EQ(ContrastColor(0.1, 0.1, 0.6).readableText(), ContrastColor::white());
    EXPECT_EQ(ContrastColor(1, 1, 0.4).readableText(), ContrastColor::black());
}

TEST(ContrastColor, Adjusted)
{
    const ContrastColor lightGrey(0.93, 0.93, 0.93);
    const ContrastColor paleYellow(1, 0.95, 0.6);
    const ContrastColor adjusted = paleYellow.adjusted(lightGrey, 4.5);
    EXPECT_GE(adjusted.ratio(lightGrey), 4.5);
    // The upper bound shows the search stops within 1e-6 of the target, not at a coarse step.
    EXPECT_LT(adjusted.ratio(lightGrey), 4.5 + 1e-6); // only just above
    EXPECT_LT(adjusted.red, paleYellow.red); // moved towards black
    // The red and green components keep their proportion, so the colour is darkened by scaling
    // rather than shifted in hue.
    EXPECT_NEAR(adjusted.green / adjusted.red, paleYellow.green / paleYellow.red, 1e-9);

    // No pair of colours exceeds ratio 21, so a target of 25 cannot be met, and the extreme itself
    // comes back.
    EXPECT_EQ(paleYellow.adjusted(lightGrey, 25), ContrastColor::black()); // unreachable: the target itself
    const ContrastColor darkBackground(0.1, 0.1, 0.12);
    EXPECT_EQ(ContrastColor(0.2, 0.3, 0.4).adjusted(darkBackground, 25), ContrastColor::white());

    // Already enough: returned as it is, not even re-clamped.
    const ContrastColor dark(0.05, 0.1, 0.2);
    EXPECT_EQ(dark.adjusted(ContrastColor::white(), 4.5), dark);
    // Ratio 1 is met by any pair, so the early return hands back the out-of-range red of -1
    // untouched.
    ContrastColor unclamped;
    unclamped.red = -1; // bypasses the initialiser
    EXPECT_EQ(unclamped.adjusted(ContrastColor::white(), 1).red, -1);
}

} // namespace
} // namespace ostrel
