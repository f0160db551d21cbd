#pragma once

#include "platform/launcher/AppLauncher.h"

#include <QString>

namespace ostrel {

// Desktop entries through GIO: found by desktop-file ID in the XDG data
// folders, listed without Hidden or NoDisplay entries, and launched with
// g_app_info_launch (the entry's Exec split by GIO, no shell, no file or URL
// of ours, so its field codes such as %U expand to nothing).
//
// Before a launch the entry is checked again: a regular file (a link is
// followed), neither it nor its folder writable by group or others, read once
// and launched from exactly the bytes checked; Type=Application, not Hidden,
// and not this application's own entry.
class GioAppLauncher final : public AppLauncher {
public:
    struct Options {
        // This application's desktop-file ID.
        QString ownDesktopId = QStringLiteral("ostrel.desktop");
        // This application's executable (its entry is refused by Exec too); empty: the running one.
        QString ownExecutable;
    };

    GioAppLauncher();
    explicit GioAppLauncher(Options options);

    std::optional<DesktopApplication> find(const QString &desktopId) override;
    QList<DesktopApplication> installed() override;
    std::optional<DesktopApplication> describe(const QString &path) override;
    bool isOwnEntry(const QString &path) override;
    void launch(const QString &path, std::function<void(LaunchOutcome)> done) override;

    // The checks and the launch, answering at once (launch() hands this over later).
    LaunchOutcome launchNow(const QString &path);

private:
    Options m_options;
};

} // namespace ostrel
