#include "app/shell/shortcuts/HotKeyRelease.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

// What waits for the hot key's key to come up is called once, later, and only
// then: at once when no key is held, at the release of the key held (the last
// one of two), at the limit when the key stays down; never for a context gone.
TEST(HotKeyRelease, CallsOnceTheHeldKeysAreUpOrAtTheLimit)
{
    enum class End { none, release, releaseBoth, limit, contextGone };
    struct Case {
        const char *name;
        std::vector<quint32> held;
        End end;
        bool called;
    };
    const Case cases[] = {
        {"no key held", {}, End::none, true},
        {"the key comes up", {1}, End::release, true},
        {"two keys held, both come up", {1, 2}, End::releaseBoth, true},
        {"the key stays down past the limit", {1}, End::limit, true},
        {"the context is gone before the release", {1}, End::contextGone, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHotKeyCenter center;
        center.registered.insert(1, {9, 0});
        center.registered.insert(2, {11, 0});
        constexpr int limitMs = 800;
        HotKeyRelease release(&center, limitMs);
        for (const quint32 id : c.held)
            ASSERT_TRUE(center.pressAndHold(id));
        EXPECT_EQ(release.isHeld(), !c.held.empty());

        auto context = std::make_unique<QObject>();
        int calls = 0;
        release.whenReleased(context.get(), [&] { ++calls; });
        EXPECT_EQ(calls, 0) << "called from inside whenReleased()";
        switch (c.end) {
        case End::none: break;
        case End::release:
            // Nothing happens while the key is down.
            test::waitUntil([&] { return calls > 0; }, 150);
            EXPECT_EQ(calls, 0) << "called while the key was down";
            center.release(1);
            break;
        case End::releaseBoth:
            center.release(2);
            test::waitUntil([&] { return calls > 0; }, 150);
            EXPECT_EQ(calls, 0) << "called while one key was still down";
            center.release(1);
            break;
        case End::limit: break;
        case End::contextGone:
            context.reset();
            center.release(1);
            break;
        }
        if (c.called) {
            ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }, 10000));
        } else {
            test::waitUntil([] { return false; }, limitMs + 200);
        }
        EXPECT_EQ(calls, c.called ? 1 : 0);
        // Past the limit nothing more is called, and no key counts as held.
        test::waitUntil([] { return false; }, c.end == End::limit ? 100 : limitMs + 100);
        EXPECT_EQ(calls, c.called ? 1 : 0);
        EXPECT_FALSE(release.isHeld());
    }
}
