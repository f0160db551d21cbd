#include "platform/x11/X11Accessibility.h"

#include "TestSupport.h"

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

} // namespace
} // namespace ostrel
