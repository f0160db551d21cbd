#include "platform/x11/X11Accessibility.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(X11Accessibility, AnXServerWithXTestGrantsBothPermissions)
{
    OSTREL_REQUIRE_X11();
    X11Accessibility accessibility;
    EXPECT_TRUE(accessibility.isTrusted());
    EXPECT_TRUE(accessibility.requestTrust());
    EXPECT_TRUE(accessibility.canCaptureScreen());

    QObject context;
    std::optional<Result<int>> answer;
    accessibility.checkScreenCapture(&context, [&](Result<int> result) { answer = result; });
    EXPECT_FALSE(answer); // never answered from inside the call
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_GE(**answer, 1);
}

TEST(X11Accessibility, EveryCaretRequestIsAnsweredOnceAndANewerOneReplacesAnOlder)
{
    OSTREL_REQUIRE_X11();
    X11Accessibility accessibility(150);
    QObject context;
    int firstAnswers = 0;
    int secondAnswers = 0;
    std::optional<QRect> first{QRect(1, 1, 1, 1)};
    accessibility.caretRect(&context, [&](std::optional<QRect> rect) {
        ++firstAnswers;
        first = rect;
    });
    accessibility.caretRect(&context, [&](std::optional<QRect>) { ++secondAnswers; });
    // The deadline bounds the wait whatever AT-SPI does.
    ASSERT_TRUE(test::waitUntil([&] { return firstAnswers == 1 && secondAnswers == 1; }, 5000));
    EXPECT_EQ(first, std::nullopt);
    test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(firstAnswers, 1);
    EXPECT_EQ(secondAnswers, 1);

    // A context that is gone receives nothing.
    int orphanAnswers = 0;
    {
        QObject shortLived;
        accessibility.caretRect(&shortLived, [&](std::optional<QRect>) { ++orphanAnswers; });
    }
    test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(orphanAnswers, 0);
}

TEST(X11Accessibility, TheCaretOfAnotherApplicationIsReadThroughAtSpi)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();

    struct Case {
        const char *name;
        const char *program;
    };
    const Case cases[] = {
        {"a Qt window", OSTREL_CARET_FIXTURE},
        {"a GTK window", OSTREL_GTK_CARET_FIXTURE},
    };
    // One reader for the process, as the application has.
    X11Accessibility accessibility(3000);
    QObject context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::CaretWindow fixture(QString::fromUtf8(c.program));
        ASSERT_TRUE(fixture.isShown()) << fixture.problem().toStdString();
        const QRect expected = fixture.caret();
        ASSERT_TRUE(test::makeActive(fixture.window()));

        // The accessibility bus may have to start first: a generous deadline, and
        // a few tries while the fixture's accessibility bridge comes up.
        std::optional<QRect> caret;
        for (int attempt = 0; attempt < 10 && !caret; ++attempt) {
            bool answered = false;
            accessibility.caretRect(&context, [&](std::optional<QRect> rect) {
                answered = true;
                caret = rect;
            });
            ASSERT_TRUE(test::waitUntil([&] { return answered; }, 10000));
            if (!caret)
                test::waitUntil([] { return false; }, 300);
        }
        if (!caret
            && !QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                QStringLiteral("org.a11y.Bus")))
            OSTREL_SKIP_WITHOUT_SERVICE() << "no AT-SPI bus in this session (at-spi2-core)";
        ASSERT_TRUE(caret);
        EXPECT_NEAR(caret->x(), expected.x(), 4);
        EXPECT_GT(caret->height(), 0);
        EXPECT_TRUE(caret->intersects(expected.adjusted(-4, -4, 4, 4)))
            << caret->x() << "," << caret->y() << " " << caret->width() << "x" << caret->height() << " vs "
            << expected.x() << "," << expected.y() << " " << expected.width() << "x" << expected.height();
    }
}

} // namespace
} // namespace ostrel
