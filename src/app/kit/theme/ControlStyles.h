#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace ostrel {

struct ThemeColors;

// The shared control styles of the settings pages, libraries and editors, in
// one style sheet: a widget takes a style by its "ostrelStyle" property.
namespace ControlStyles {

inline constexpr const char *property = "ostrelStyle";

// The prominent accent button: accent fill, black or white text, rounded 8.
void accentButton(QAbstractButton *button, int minimumHeight = 0);
// A neutral or destructive (red) action button, at least 36 by 36.
void actionButton(QAbstractButton *button, bool destructive = false);
// One segment of a segmented switch (checkable buttons side by side, one of
// them checked): the checked one in the accent, the others a neutral surface,
// so the chosen one reads as chosen in both schemes.
void segmentButton(QAbstractButton *button);
// A text field surface, 36 high, with an accent border while focused.
void fieldSurface(QWidget *field);
// A pop-up menu control surface, 36 high.
void menuSurface(QWidget *control);
// A symbol on a small 26 by 26 tile, hidden from accessibility.
QLabel *glyph(const QString &symbol, QWidget *parent = nullptr);

// The style sheet for the given colours.
QString styleSheet(const ThemeColors &colors);

} // namespace ControlStyles
} // namespace ostrel
