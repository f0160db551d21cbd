#include "app/shell/application/AccentColor.h"
#include "app/model/preferences/Preferences.h"
#include "core/color/ContrastColor.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

double ratioTo(const QColor &color, double grey)
{
    const QColor rgb = color.toRgb();
    return ContrastColor(rgb.redF(), rgb.greenF(), rgb.blueF()).ratio(ContrastColor(grey, grey, grey));
}

} // namespace

TEST(AccentColor, EveryModeReachesTheContrastOfItsScheme)
{
    struct Case {
        QString mode;
        QString hex;
        QColor desktop;
    } cases[] = {
        {QStringLiteral("mono"), QStringLiteral("#1D1D1D"), QColor()},
        {QStringLiteral("custom"), QStringLiteral("#FFFFFF"), QColor()},
        {QStringLiteral("custom"), QStringLiteral("#000000"), QColor()},
        {QStringLiteral("custom"), QStringLiteral("nonsense"), QColor()},
        {QStringLiteral("system"), QStringLiteral("#1D1D1D"), QColor(0xFF, 0xD0, 0x40)},
        {QStringLiteral("other"), QStringLiteral("#1D1D1D"), QColor()},
    };
    for (const Case &c : cases) {
        Preferences preferences;
        // A stored mode that names no choice reads as the default one.
        preferences.colorMode = Preferences::colorModeFromRaw(c.mode).value_or(Preferences().colorMode);
        preferences.hex = c.hex;
        for (bool dark : {false, true}) {
            const QColor accent = accessibleAccent(preferences, dark, c.desktop);
            EXPECT_GE(ratioTo(accent, dark ? 0.2 : 0.94), 4.5 - 0.01) << c.mode.toStdString() << dark;
        }
    }
    // (The colour is kept at 16 bits a channel, so the ratio may fall short by a hair.)
    // Mono is the scheme's grey; an unreadable custom colour falls back to it as well.
    Preferences mono;
    EXPECT_EQ(accessibleAccent(mono, false, {}).name(), QColor::fromRgbF(0.11f, 0.11f, 0.11f).name());
    Preferences broken;
    broken.colorMode = Preferences::ColorMode::custom;
    broken.hex = QStringLiteral("#12345");
    EXPECT_EQ(accessibleAccent(broken, true, {}).name(), accessibleAccent(mono, true, {}).name());
    // A custom colour that already reads well stays as it is.
    Preferences blue;
    blue.colorMode = Preferences::ColorMode::custom;
    blue.hex = QStringLiteral("#0040C0");
    EXPECT_EQ(accessibleAccent(blue, false, {}).name(), QStringLiteral("#0040c0"));
}
