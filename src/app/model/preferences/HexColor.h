#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace ostrel::HexColor {

// "#" and exactly six hexadecimal digits (either case, nothing around them) as
// an opaque sRGB colour; nothing for any other text.
std::optional<QColor> fromHex(const QString &text);

// The colour as "#" and six upper-case hexadecimal digits (channels rounded,
// halves away from zero); black when the colour cannot be converted to sRGB.
QString toHex(const QColor &color);

} // namespace ostrel::HexColor
