/*
 * Tests the small pure pieces of capture. The commit gate lets only the most recent capture
 * commit, and only while the change count it began with still holds. Further tests cover
 * converting a screen selection into an image pixel rectangle, which of error, image or nothing a
 * capture response resolves to, and the filter that turns a QR payload into a web URL.
 */
#include "core/capture/CaptureCommitGate.h"
#include "core/capture/CaptureImageResponse.h"
#include "core/capture/CaptureTexts.h"
#include "core/capture/QRNavigation.h"
#include "core/layout/CaptureGeometry.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(CaptureCommitGate, NewerBeginMakesOlderTicketsStale)
{
    CaptureCommitGate gate;
    // Each begin issues a new ticket and replaces the pending one, even with the same change
    // count.
    const auto first = gate.begin(1);
    const auto second = gate.begin(1);
    EXPECT_NE(first, second);
    EXPECT_FALSE(gate.isCurrent(first));
    EXPECT_TRUE(gate.isCurrent(second));
    // Consuming a stale ticket fails and leaves the current ticket valid.
    EXPECT_FALSE(gate.consume(first, 1));
    EXPECT_TRUE(gate.isCurrent(second));
}

TEST(CaptureCommitGate, CommitsOnceAndOnlyAtTheSameChangeCount)
{
    CaptureCommitGate gate;
    const auto ticket = gate.begin(7);
    // canCommit requires the change count passed to begin.
    EXPECT_FALSE(gate.canCommit(ticket, 8));
    EXPECT_FALSE(gate.consume(ticket, 8));
    EXPECT_TRUE(gate.isCurrent(ticket)); // a failed attempt changes nothing
    EXPECT_TRUE(gate.canCommit(ticket, 7));
    EXPECT_TRUE(gate.consume(ticket, 7));
    // A successful consume clears pending, so the same ticket cannot commit twice and is no longer
    // current.
    EXPECT_FALSE(gate.pending);
    EXPECT_FALSE(gate.consume(ticket, 7));
    EXPECT_FALSE(gate.isCurrent(ticket));
}

TEST(CaptureCommitGate, CancelAndForeignTickets)
{
    CaptureCommitGate gate;
    gate.cancel(); // harmless when idle
    // Before any begin, no ticket is current.
    EXPECT_FALSE(gate.isCurrent(CaptureCommitGate::Ticket{QUuid::createUuid(), 0}));
    const auto ticket = gate.begin(3);
    EXPECT_FALSE(gate.isCurrent(CaptureCommitGate::Ticket{ticket.id, 4})); // same id, other count
    // Cancel drops the pending ticket, so it can no longer be checked or consumed.
    gate.cancel();
    EXPECT_FALSE(gate.isCurrent(ticket));
    EXPECT_FALSE(gate.consume(ticket, 3));
}

TEST(CaptureGeometry, PixelRect)
{
    struct Case {
        const char *what;
        QRectF selection;
        QSizeF screen, image;
        std::optional<QRectF> expected;
    };
    // The image has twice the screen's size on each axis, so every point maps to two pixels.
    const QSizeF screen(1000, 800), image(2000, 1600);
    // Trace of the first row: y is flipped to 800 − (100 + 100) = 600, then scaled, giving (200,
    // 1200, 400, 200). The half-outside row is first clipped to (0, 700, 50, 100), flipped to y 0,
    // then scaled. In the fractions row, 10.3 to 20.5 widens to 10 through 21, width 11, and y 800
    // − 20.5 = 779.5 floors to 779. Sides of 3 or 3.9 points are refused.
    const Case cases[] = {
        {"retina scale, y flipped", {100, 100, 200, 100}, screen, image, QRectF(200, 1200, 400, 200)},
        {"negative size is standardised", {300, 200, -200, -100}, screen, image, QRectF(200, 1200, 400, 200)},
        {"three points wide is refused", {100, 100, 3, 100}, screen, image, std::nullopt},
        {"three points high is refused", {100, 100, 100, 3.9}, screen, image, std::nullopt},
        {"half outside is clipped first", {-50, 700, 100, 200}, screen, image, QRectF(0, 0, 100, 200)},
        {"outside the screen", {2000, 2000, 50, 50}, screen, image, std::nullopt},
        {"fractions widen to whole pixels",
         {10.3, 10.3, 10.2, 10.2},
         screen,
         QSizeF(1000, 800),
         QRectF(10, 779, 11, 11)},
        {"empty screen", {0, 0, 10, 10}, QSizeF(0, 800), image, std::nullopt},
        {"empty image", {0, 0, 10, 10}, screen, QSizeF(0, 0), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CaptureGeometry::pixelRect(c.selection, c.screen, c.image), c.expected) << c.what;
}

TEST(CaptureImageResponse, ErrorWinsThenImageThenMissing)
{
    const Error failure{QStringLiteral("X"), 9, QStringLiteral("m")};
    // An error wins even when an image is also present.
    auto withBoth = CaptureImageResponse::resolve<int>(42, failure);
    ASSERT_FALSE(withBoth);
    EXPECT_EQ(withBoth.error(), failure);
    EXPECT_EQ(CaptureImageResponse::resolve<int>(42, std::nullopt).value(), 42);
    const auto neither = CaptureImageResponse::resolve<int>(std::nullopt, std::nullopt);
    ASSERT_FALSE(neither);
    // With neither an image nor an error, the result is a fixed capture error with code 3 and the
    // missing-image text.
    EXPECT_EQ(neither.error(), (Error{QStringLiteral("Ostrel.Capture"), 3, CaptureTexts::missingImage}));
    // noDisplays maps to code 4, and each capture error carries its matching text.
    EXPECT_EQ(captureError(CaptureImageError::noDisplays).code, 4);
    EXPECT_EQ(captureError(CaptureImageError::invalidSelection).message, CaptureTexts::invalidSelection);
}

TEST(QRNavigation, WebAddressesOnly)
{
    struct Case {
        const char16_t *payload;
        const char *url; // nullptr: none
    };
    // Surrounding whitespace, including U+3000, is trimmed. The scheme and host are lowercased.
    // Only http and https with a non-empty host and no spaces are accepted.
    const Case cases[] = {
        {u"  https://example.com/a?b=c \n", "https://example.com/a?b=c"},
        {u"HTTP://EXAMPLE.COM", "http://example.com"},
        {u"\u3000http://example.com\u3000", "http://example.com"},
        {u"ftp://example.com/file", nullptr},
        {u"mailto:someone@example.com", nullptr},
        {u"https://", nullptr},
        {u"https:///path", nullptr},
        {u"https://exa mple.com", nullptr},
        {u"WIFI:S:net;T:WPA;P:pw;;", nullptr},
        {u"", nullptr},
    };
    for (const Case &c : cases) {
        const auto url = QRNavigation::webURL(QString::fromUtf16(c.payload));
        if (c.url) {
            ASSERT_TRUE(url) << c.url;
            EXPECT_EQ(url->toString(), QLatin1String(c.url));
        } else {
            EXPECT_FALSE(url) << QString::fromUtf16(c.payload).toStdString();
        }
    }
}

} // namespace
} // namespace ostrel
