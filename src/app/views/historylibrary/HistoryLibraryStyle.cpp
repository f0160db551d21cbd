/*
 * Builds the history library's fonts from the application font with a fixed pixel size and weight,
 * and takes its softer text and fill colours from the given widget's palette, so they follow that
 * widget's theme.
 */
#include "app/views/historylibrary/HistoryLibraryStyle.h"

#include "app/model/preferences/Preferences.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

namespace ostrel::HistoryLibraryStyle {

namespace {

QFont sized(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont captionFont() { return sized(11); }
QFont calloutFont() { return sized(12); }
QFont headlineFont() { return sized(13, QFont::DemiBold); }
QFont titleFont() { return sized(20, QFont::Bold); }

QColor secondary(const QWidget *widget) { return widget->palette().color(QPalette::PlaceholderText); }

QColor tertiary(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    // Window text at 30% opacity; rowHighlight below uses the same colour at 4.5%, only a faint
    // tint.
    color.setAlphaF(0.3);
    return color;
}

QColor rowHighlight(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.045);
    return color;
}

} // namespace ostrel::HistoryLibraryStyle
