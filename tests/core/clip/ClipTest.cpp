/*
 * Smoke-checks Clip: fromText picks the color kind for a padded hex code and the URL kind for a
 * link, search ignores case, accents and width, and encoding then decoding gives an equal clip.
 */
#include "core/clip/Clip.h"
#include "core/clip/ClipSearch.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {
TEST(ClipSmoke, Basics)
{
    EXPECT_EQ(Clip::fromText(QStringLiteral("  #A1b2C3\n"), {}).kind, ClipKind::color);
    EXPECT_EQ(Clip::fromText(QStringLiteral("https://example.com"), {}).kind, ClipKind::url);
    Clip c = Clip::fromText(QStringLiteral("Crème brûlée"), QStringLiteral("app"));
    EXPECT_TRUE(c.matches(QStringLiteral("creme BRULEE")));
    EXPECT_TRUE(c.matches(QStringLiteral("ＣＲＥＭＥ")));
    const auto decoded = Clip::decode(c.encoded());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, c);
    qDebug() << c.encoded();
}
} // namespace
} // namespace ostrel
