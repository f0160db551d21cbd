/*
 * Picks the accent's source colour by the colour mode, falling back to the scheme's mono accent,
 * then lifts it to a 4.5 contrast against the scheme's window grey.
 */
#include "app/shell/application/AccentColor.h"

#include "app/kit/theme/Theme.h"
#include "app/model/preferences/HexColor.h"
#include "app/model/preferences/Preferences.h"
#include "core/color/ContrastColor.h"

namespace ostrel {

QColor accessibleAccent(const Preferences &preferences, bool dark, const QColor &desktopAccent)
{
    const double grey = dark ? 0.2 : 0.94;
    const ContrastColor background(grey, grey, grey);
    const auto from = [](const QColor &color) {
        // An invalid colour, such as a desktop accent that was never read, counts as black instead
        // of passing undefined components on.
        const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
        return ContrastColor(rgb.redF(), rgb.greenF(), rgb.blueF());
    };
    // The mono accent stays as the result in the mono mode and whenever a custom hex string fails
    // to parse.
    ContrastColor candidate = from(Theme::monoAccent(dark));
    if (preferences.colorMode == Preferences::ColorMode::system) {
        candidate = from(desktopAccent);
    } else if (preferences.colorMode == Preferences::ColorMode::custom) {
        if (const auto custom = HexColor::fromHex(preferences.hex))
            candidate = from(*custom);
    }
    const ContrastColor result = candidate.adjusted(background, 4.5);
    // ContrastColor works in doubles; QColor::fromRgbF takes floats, hence the narrowing casts.
    return QColor::fromRgbF(float(result.red), float(result.green), float(result.blue));
}

} // namespace ostrel
