#pragma once

#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>

// The text styles of the AI views, relative to the label's own font.
namespace ostrel::AIViewFonts {

inline void sized(QLabel *label, int delta, QFont::Weight weight)
{
    QFont font = label->font();
    font.setPixelSize(std::max(10, QFontInfo(font).pixelSize() + delta));
    font.setWeight(weight);
    label->setFont(font);
}

// Title 2, bold.
inline void title(QLabel *label) { sized(label, 6, QFont::Bold); }
// Headline: the body size, semi-bold.
inline void headline(QLabel *label) { sized(label, 0, QFont::DemiBold); }
// Callout, in the secondary colour when asked.
inline void callout(QLabel *label, bool secondary)
{
    sized(label, -1, QFont::Normal);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
}
// Caption, in the secondary colour when asked.
inline void caption(QLabel *label, bool secondary)
{
    sized(label, -2, QFont::Normal);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace ostrel::AIViewFonts
