#pragma once

#include <QColor>

namespace ostrel {

struct Preferences;

// The accent of every window for the light (false) or dark (true) scheme: the
// colour chosen in the preferences ("mono" grey, the desktop's accent or a
// custom hex colour) adjusted to a contrast of at least 4.5 against the
// window grey of that scheme (0.94 light, 0.2 dark).
QColor accessibleAccent(const Preferences &preferences, bool dark, const QColor &desktopAccent);

} // namespace ostrel
