#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

// An installed desktop application: its desktop entry file.
struct DesktopApplication {
    QString path; // the absolute path of the .desktop file
    QString name; // the entry's Name, else the file's stem

    friend bool operator==(const DesktopApplication &, const DesktopApplication &) = default;
};

// How a launch ended.
enum class LaunchOutcome {
    launched,
    missing, // no file at the path
    refused, // not a launchable entry, or one that others could have changed, or our own
    failed // the launch itself failed
};

// Finds and starts desktop applications by their desktop entries (never
// through a shell, never with arguments of ours).
class AppLauncher {
public:
    virtual ~AppLauncher() = default;

    // The installed entry with this desktop-file ID ("org.example.App.desktop"), if any.
    virtual std::optional<DesktopApplication> find(const QString &desktopId) = 0;
    // The entries a picker offers: applications that are neither Hidden nor NoDisplay, by name.
    virtual QList<DesktopApplication> installed() = 0;
    // The entry at a path, when it is a readable application entry.
    virtual std::optional<DesktopApplication> describe(const QString &path) = 0;
    // Whether the entry is this application's own.
    virtual bool isOwnEntry(const QString &path) = 0;
    // Checks the entry at `path` again (a regular file, Type=Application, not
    // Hidden, neither it nor its folder writable by group or others, not our
    // own) and launches it; `done` follows on the main thread at a later turn.
    virtual void launch(const QString &path, std::function<void(LaunchOutcome)> done) = 0;
};

} // namespace ostrel
