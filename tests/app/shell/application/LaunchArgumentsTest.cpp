/*
 * Table test of LaunchArguments::parse, whose rows give an argument list beginning with the
 * executable and the expected self-check directory, settings and permissions flags, and narrowing
 * option. "--smoke-test" takes the next argument as its directory even when it looks like a flag;
 * that flag is still counted too. Without a following argument it leaves normal mode, and when
 * repeated only the first directory counts. Of the two narrowing flags given together, the row
 * expects the later one.
 */
#include "app/shell/application/LaunchArguments.h"

#include <gtest/gtest.h>

using namespace ostrel;

TEST(LaunchArguments, Table)
{
    const QString exe = QStringLiteral("/usr/bin/ostrel");
    struct Case {
        QStringList arguments;
        std::optional<QString> smoke;
        bool settings;
        bool permissions;
        std::optional<QString> narrow;
    } cases[] = {
        {{exe}, std::nullopt, false, false, std::nullopt},
        {{exe, QStringLiteral("--smoke-test"), QStringLiteral("/a")}, QStringLiteral("/a"), false, false, std::nullopt},
        {{exe, QStringLiteral("--smoke-test")}, std::nullopt, false, false, std::nullopt}, // last: normal mode
        {{exe, QStringLiteral("--smoke-test"), QStringLiteral("/a"), QStringLiteral("--smoke-test"),
          QStringLiteral("/b")},
         QStringLiteral("/a"),
         false,
         false,
         std::nullopt},
        {{exe, QStringLiteral("--settings")}, std::nullopt, true, false, std::nullopt},
        {{exe, QStringLiteral("--permissions"), QStringLiteral("--settings")}, std::nullopt, true, true, std::nullopt},
        {{exe, QStringLiteral("--smoke-test"), QStringLiteral("/d"), QStringLiteral("--visual-smoke-only"),
          QStringLiteral("--history-smoke-only")},
         QStringLiteral("/d"),
         false,
         false,
         QStringLiteral("--history-smoke-only")},
        // The directory may itself look like a flag: it is taken as a path.
        {{exe, QStringLiteral("--smoke-test"), QStringLiteral("--settings")},
         QStringLiteral("--settings"),
         true,
         false,
         std::nullopt},
    };
    for (const Case &c : cases) {
        const LaunchArguments parsed = LaunchArguments::parse(c.arguments);
        // The joined argument list labels each expectation, so a failure names its row.
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(parsed.selfCheckDirectory, c.smoke) << label;
        // isSelfCheck must agree with whether a directory was parsed.
        EXPECT_EQ(parsed.isSelfCheck(), c.smoke.has_value()) << label;
        EXPECT_EQ(parsed.settings, c.settings) << label;
        EXPECT_EQ(parsed.permissions, c.permissions) << label;
        EXPECT_EQ(parsed.narrowSelfCheck, c.narrow) << label;
    }
}
