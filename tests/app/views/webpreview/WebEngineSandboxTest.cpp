/*
 * Tests WebEngineSandbox: current reads Conditions from a given environment and from this
 * process's user ids, and obstacle turns Conditions into an optional message, with no value when
 * the engine may start. The table checks that default Conditions start, that root, plainIds false
 * and userNamespaces false each block the start, and that sandboxOff overrides every blocking case
 * listed.
 */
#include "app/views/webpreview/WebEngineSandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace ostrel;

// The engine is loaded only where its sandbox can start, or where the user
// turned the sandbox off.
TEST(WebEngineSandbox, theEngineStartsOnlyWhereItsSandboxCan)
{
    using C = WebEngineSandbox::Conditions;
    const struct {
        C conditions;
        bool starts;
    } cases[] = {
        {C{}, true},
        {C{.root = true}, false},
        {C{.plainIds = false}, false},
        {C{.userNamespaces = false}, false},
        {C{.sandboxOff = true, .root = true}, true},
        {C{.sandboxOff = true, .plainIds = false, .userNamespaces = false}, true},
    };
    for (const auto &c : cases) {
        const auto obstacle = WebEngineSandbox::obstacle(c.conditions);
        EXPECT_EQ(!obstacle.has_value(), c.starts)
            << c.conditions.sandboxOff << c.conditions.plainIds << c.conditions.root << c.conditions.userNamespaces;
        if (obstacle) {
            // An obstacle, when present, always carries some text.
            EXPECT_FALSE(obstacle->isEmpty());
        }
    }
}

// Only the user's own switches turn the sandbox off: the variable (whatever its
// value) or the engine's flag among the engine's flags.
TEST(WebEngineSandbox, theConditionsOfThisProcess)
{
    // Builds an environment with at most one variable, so only that variable can set sandboxOff.
    const auto with = [](const char *name, const char *value) {
        QProcessEnvironment environment;
        if (name)
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        return WebEngineSandbox::current(environment);
    };
    // Root if either the effective or the real user id is 0; current must agree with this.
    const bool root = ::geteuid() == 0 || ::getuid() == 0;
    const WebEngineSandbox::Conditions plain = with(nullptr, "");
    EXPECT_FALSE(plain.sandboxOff);
    EXPECT_EQ(plain.root, root);
    if (root) {
        EXPECT_TRUE(WebEngineSandbox::obstacle(plain).has_value());
    }
    // The variable counts by being present: even "0" or an empty value turns the sandbox off.
    EXPECT_TRUE(with("QTWEBENGINE_DISABLE_SANDBOX", "0").sandboxOff);
    EXPECT_TRUE(with("QTWEBENGINE_DISABLE_SANDBOX", "").sandboxOff);
    EXPECT_TRUE(with("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox").sandboxOff);
    // Only the exact --no-sandbox flag counts; a longer flag or a longer variable name does not.
    EXPECT_FALSE(with("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandboxes --disable-gpu").sandboxOff);
    EXPECT_FALSE(with("QTWEBENGINE_DISABLE_SANDBOXES", "1").sandboxOff);
    EXPECT_FALSE(WebEngineSandbox::obstacle(with("QTWEBENGINE_DISABLE_SANDBOX", "1")).has_value());
}
