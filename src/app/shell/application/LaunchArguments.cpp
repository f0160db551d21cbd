/*
 * Reads the launch switches from the full argument list, which is also kept as given.
 */
#include "app/shell/application/LaunchArguments.h"

namespace ostrel {

LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    LaunchArguments result;
    result.arguments = arguments;
    const qsizetype smoke = arguments.indexOf(QStringLiteral("--smoke-test"));
    // The self-check directory is the argument after --smoke-test; a --smoke-test in last place
    // leaves it unset.
    if (smoke >= 0 && smoke + 1 < arguments.size())
        result.selfCheckDirectory = arguments.at(smoke + 1);
    result.settings = arguments.contains(QStringLiteral("--settings"));
    result.permissions = arguments.contains(QStringLiteral("--permissions"));
    result.keepOpen = arguments.contains(QStringLiteral("--keep-open"));
    // Only the first flag of this list that is present counts, in the list's order rather than the
    // order on the command line.
    for (const char *flag : {"--history-smoke-only", "--agent-smoke-only", "--navigation-smoke-only",
                             "--permissions-smoke-only", "--visual-smoke-only"}) {
        if (arguments.contains(QLatin1String(flag))) {
            result.narrowSelfCheck = QString::fromLatin1(flag);
            break;
        }
    }
    return result;
}

} // namespace ostrel
