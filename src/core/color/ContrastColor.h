#pragma once

namespace ostrel {

// An sRGB colour with the WCAG 2 arithmetic that keeps text on it, and it on a
// background, readable.
struct ContrastColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    ContrastColor() = default;
    // Each component clamped to 0...1 (not-a-number becomes 0).
    ContrastColor(double red, double green, double blue);

    static ContrastColor black() { return ContrastColor(0, 0, 0); }
    static ContrastColor white() { return ContrastColor(1, 1, 1); }

    // Relative luminance, 0 (black) to 1 (white).
    double luminance() const;
    // Contrast ratio, 1 to 21; symmetric.
    double ratio(const ContrastColor &other) const;
    // Black or white, whichever reads better on this colour (black on a tie).
    ContrastColor readableText() const;
    // This colour, or the least mix of it towards the background's readable text
    // colour that reaches `minimum` against the background (32 bisection steps).
    ContrastColor adjusted(const ContrastColor &background, double minimum) const;

    friend bool operator==(const ContrastColor &, const ContrastColor &) = default;
};

} // namespace ostrel
