/*
 * Converts between "#RRGGBB" text and QColor. fromHex checks the exact shape before parsing any
 * digits, and toHex rounds each sRGB channel to two upper-case hex digits.
 */
#include "app/model/preferences/HexColor.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ostrel::HexColor {

std::optional<QColor> fromHex(const QString &text)
{
    // Built once and shared by every call.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // The pattern alone would let a final line feed through before "$".
    if (text.size() != 7 || !pattern.match(text).hasMatch())
        return std::nullopt;
    // The length and pattern checks guarantee six hex digits, so this conversion cannot fail; for
    // "#1D1D1D" the value is 0x1D1D1D, and red becomes 0x1D = 29, then 29/255.
    const uint value = text.mid(1).toUInt(nullptr, 16);
    return QColor::fromRgbF(float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
                            float(value & 0xFF) / 255.0f, 1.0f);
}

QString toHex(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    const QColor rgb = color.toRgb();
    // The channel is clamped before scaling, so out-of-range floats cannot give three digits; 0.5
    // gives 127.5, which rounds to 128 ("80").
    auto channel = [](float component) { return int(std::lround(std::clamp(double(component), 0.0, 1.0) * 255.0)); };
    return QStringLiteral("#%1%2%3")
        .arg(channel(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace ostrel::HexColor
