#pragma once

#include "platform/autostart/LoginItem.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace ostrel {

// The login item of a freedesktop session: the entry "ostrel.desktop" in the
// user's autostart folder ($XDG_CONFIG_HOME/autostart), written atomically and
// carrying the key X-Ostrel-LoginItem=true, so that only an entry this
// application wrote is ever changed or removed.
//
// Its state is read the way the session starts programs (the XDG autostart
// rules): the user's entry, whoever wrote it, hides an entry of the same name
// in the system's folders ($XDG_CONFIG_DIRS/autostart, earlier folders first);
// the entry that counts starts Ostrel unless it is Hidden=true,
// X-GNOME-Autostart-enabled=false, or limited by OnlyShowIn/NotShowIn to other
// desktops than $XDG_CURRENT_DESKTOP. Turning it off removes our entry; while
// a system entry would still start Ostrel, our entry stays with Hidden=true
// instead. An entry of the user's own (unmarked) is left alone.
class XdgAutostartLoginItem final : public LoginItem {
public:
    static inline const QString fileName = QStringLiteral("ostrel.desktop");
    static inline const QString markerKey = QStringLiteral("X-Ostrel-LoginItem");

    // `executable`: the program to start; `userFolder`: the user's autostart
    // folder; `systemFolders`: the system's autostart folders.
    // `desktops`: the names of the running desktop ($XDG_CURRENT_DESKTOP).
    XdgAutostartLoginItem(QString executable, QString userFolder, QStringList systemFolders, QStringList desktops = {});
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
    // The system's entry that counts when the user has none (the first found).
    QString systemEntryPath() const;
    // Whether the session starts the program of an entry with these keys.
    bool starts(const QMap<QString, QString> &keys) const;

    QString m_executable;
    QString m_userFolder;
    QStringList m_systemFolders;
    QStringList m_desktops;
};

} // namespace ostrel
