#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

// What the command line asks of the application mode.
struct LaunchArguments {
    QStringList arguments; // as given, the executable path first
    std::optional<QString> selfCheckDirectory; // "--smoke-test <dir>": the self-check mode
    bool settings = false; // "--settings": open the settings window
    bool permissions = false; // "--permissions": open it on the permissions page
    bool keepOpen = false; // "--keep-open"
    // The narrow self-check area that was asked for ("--history-smoke-only"...), if any.
    std::optional<QString> narrowSelfCheck;

    // Walks the arguments from the first (the executable path included): the
    // argument after the first "--smoke-test" is the self-check directory; a
    // "--smoke-test" at the end gives none, and a later one is ignored.
    static LaunchArguments parse(const QStringList &arguments);

    bool isSelfCheck() const { return selfCheckDirectory.has_value(); }
};

} // namespace ostrel
