#include "app/views/previews/PreviewFonts.h"

#include <QApplication>

namespace ostrel::PreviewFonts {

QFont contentFont(const Preferences &preferences)
{
    QFont font = QApplication::font();
    if (preferences.font != QLatin1String("system") && !preferences.font.isEmpty())
        font.setFamilies({preferences.font});
    if (preferences.fontSize > 0)
        font.setPointSizeF(preferences.fontSize);
    return font;
}

} // namespace ostrel::PreviewFonts
