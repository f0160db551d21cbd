#pragma once

#include "platform/autostart/LoginItem.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace ostrel {

// The login item of a freedesktop session: the entry "ostrel.desktop" in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart), written atomically and
// carrying the key X-Ostrel-LoginItem=true, so that only an entry this
// application wrote is ever changed or removed. It is enabled while that entry
// is ours, not Hidden=true and not X-GNOME-Autostart-enabled=false. Turning it
// off removes our entry; an entry of the system's autostart folders
// ($XDG_CONFIG_DIRS) is overridden by our entry with Hidden=true; an entry of
// the user's own (unmarked) is left alone.
class XdgAutostartLoginItem final : public LoginItem {
public:
    static inline const QString fileName = QStringLiteral("ostrel.desktop");
    static inline const QString markerKey = QStringLiteral("X-Ostrel-LoginItem");

    // `executable`: the program to start; `userFolder`: the user's autostart
    // folder; `systemFolders`: the system's autostart folders.
    XdgAutostartLoginItem(QString executable, QString userFolder, QStringList systemFolders);
    // This program, in the folders the XDG environment names.
    static XdgAutostartLoginItem forThisApplication();

    bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;

    QString entryPath() const;

    // The Exec value that starts `program` (Desktop Entry quoting, then the
    // string escapes of a key value); nothing for a path with control characters.
    static std::optional<QString> execValue(const QString &program);
    // The keys of the [Desktop Entry] group (string escapes undone); nothing when unreadable.
    static std::optional<QMap<QString, QString>> readEntry(const QString &path);

private:
    std::optional<QString> write(bool hidden);
    bool systemEntryExists() const;

    QString m_executable;
    QString m_userFolder;
    QStringList m_systemFolders;
};

} // namespace ostrel
