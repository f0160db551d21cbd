#pragma once

#include "app/model/preferences/Preferences.h"

#include <QFont>

namespace ostrel::PreviewFonts {

// The font of clip text: the preferences' font by name or family at their size,
// the application's font at that size for "system"; the size (points of the
// design) is taken as device-independent pixels.
QFont contentFont(const Preferences &preferences);

} // namespace ostrel::PreviewFonts
