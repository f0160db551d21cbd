#include "app/views/previews/PreviewFonts.h"

#include <QApplication>

#include <algorithm>

namespace ostrel::PreviewFonts {

QFont contentFont(const Preferences &preferences)
{
    QFont font = QApplication::font();
    if (preferences.font != QLatin1String("system") && !preferences.font.isEmpty())
        font.setFamilies({preferences.font});
    // The stored size is in points of the design, one to a device-independent pixel.
    if (preferences.fontSize > 0)
        font.setPixelSize(std::max(1, qRound(preferences.fontSize)));
    return font;
}

} // namespace ostrel::PreviewFonts
