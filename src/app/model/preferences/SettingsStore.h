#pragma once

#include "app/model/preferences/Preferences.h"

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// The user's stored settings: a QSettings store (by default
// $XDG_CONFIG_HOME/Ostrel/Ostrel.conf) holding named values, among them the
// preferences record as JSON text under "preferences.v1". A store made without
// settings (the self-check mode) reads nothing and writes nothing.
//
// The user's store is written only into a folder of the user's own, as a plain
// file of theirs with one name. Its folder or its file may be a symbolic link
// (as dotfile managers keep them): it is read through, and written through
// while what it leads to is such a folder or file (the link stays a link).
// Never into a folder of another owner, over a file with a second name or
// through a link that leads nowhere or to anything else: when its folder or
// file is not the user's own (at start, or before any later write), the store
// reads and writes nothing there: it starts from the defaults, or goes on from
// the values it holds, in memory for this run, refused() says why, and the
// stage "settings.store.refused" is recorded once in the diagnostic log.
//
// A file the settings reader finds malformed or cannot read is never
// written: the reader would write back only what it understood. Malformed is
// any line other than those the store writes (blank, a comment, the section
// header [General], one whole `key=value` that no quote leaves open and no
// backslash continues), bytes that are not UTF-8, or two lines the reader
// takes for one key however they are spelt; decided once the whole file is
// read. Only the user's own file is read, never the organisation's or the
// system's files a settings object also reads by default. It is left as it is, the
// store starts from the defaults and keeps this run's changes in memory, and
// the stage "settings.file.unread" is recorded in the diagnostic log. A file
// that another program changed since the store last read or wrote it is read
// again before the next write (through a private copy beside it, removed
// after): found malformed then, it is left as it is too, the store goes on
// from the values it holds, in memory for this run, and the trouble handler
// hears of it. A write that fails is recorded in the log
// ("settings.write.failed") and told to the trouble handler, and its caller
// hears false.
//
// A stored record that cannot be read is not lost: the application starts from
// the defaults, and before the first write replaces it, the unreadable text is
// copied to "preferences.v1.unreadable" and the stage "preferences.unreadable"
// is recorded in the diagnostic log.
//
// The history's limits of a record written while defaults stood in for an
// unread one are not the user's: the record is written with a mark that says
// so ("preferences.limitsStandIn.v1", the reason), which a later start reads
// back (limitsStandIn()), until the user sets the limits.
class SettingsStore {
public:
    // Why the stored preferences could not be read.
    enum class Unread {
        linkLeadsNowhere, // the settings file or folder is a link to nothing
        otherOwner, // the file, its folder or what a link leads to is another user's
        notOwnFile, // not the user's plain file with one name (a pipe, a folder, a second name)
        fileUnreadable, // the file or its folder is there but cannot be read
        recordUnreadable, // the file was read, the record in it does not decode
        settingsMissing, // no record is stored (the file is gone, or holds only the mark)
        fileMalformed, // the file is not in the settings format (left as it is, never written)
    };
    // The reason's name in the diagnostic log and in the stored mark.
    static QString name(Unread reason);
    static std::optional<Unread> unreadNamed(const QString &name);

    static inline const QString preferencesKey = QStringLiteral("preferences.v1");
    static inline const QString unreadablePreferencesKey = QStringLiteral("preferences.v1.unreadable");
    static inline const QString captureMigrationKey = QStringLiteral("migration.capture-v3");
    static inline const QString aiPreferencesKey = QStringLiteral("ai.preferences.v1");
    static inline const QString aiHandoffApplicationKey = QStringLiteral("ai.handoff.application");
    static inline const QString agentTemplatesEnabledKey = QStringLiteral("agent.templates.enabled.v1");
    // Changes kept in memory that the last quit could not write, told at the next start.
    static inline const QString lostAtQuitKey = QStringLiteral("vault.lostAtQuit.v1");
    // The record's history limits stand in for unread ones (the reason's name).
    static inline const QString limitsStandInKey = QStringLiteral("preferences.limitsStandIn.v1");

    // The user's own store under the XDG config folder: its folder 0700 and its
    // file 0600, whoever made them first; in memory when they are not the user's own.
    static std::unique_ptr<SettingsStore> openUserStore();
    // A private store in one file (tests, tools).
    static std::unique_ptr<SettingsStore> openFile(const QString &path);
    // A store that keeps nothing.
    static std::unique_ptr<SettingsStore> openNone();

    explicit SettingsStore(std::unique_ptr<QSettings> settings);
    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // Written to a file (false: nothing is kept, or only in memory for this run).
    bool isPersistent() const { return m_settings != nullptr; }
    // Why the user's store keeps its values in memory only (the folder or file
    // is not the user's own); nothing when it writes its file or keeps nothing.
    const std::optional<Error> &refused() const { return m_refused; }
    // This run's changes are kept in memory only (a place refused, a file
    // that could not be read or is malformed).
    bool keepsInMemory() const { return m_memory.has_value(); }

    // The stored preferences, or the defaults when nothing is stored or the
    // stored text cannot be read (then unreadableError() says why).
    Preferences loadPreferences();
    // Writes the record at once; false when it could not be written.
    // `limitsStandIn`: its history limits stand in for unread ones, and why
    // (stored beside it, before it; nothing: the mark is removed, after it).
    bool savePreferences(const Preferences &preferences, std::optional<Unread> limitsStandIn = std::nullopt);
    const std::optional<Error> &unreadableError() const { return m_unreadableError; }
    // Why the preferences last loaded are defaults standing in for stored ones
    // that could not be read. Nothing when they are the user's own record, or
    // when nothing at all is stored (see nothingStored()). A mark without a
    // record is settingsMissing: never a first start.
    const std::optional<Unread> &unread() const { return m_unread; }
    // The file holds no record and no mark: a first start's, or settings that
    // were lost (deleted by hand, gone from a linked folder). The caller tells
    // them apart by what else is stored (the history).
    bool nothingStored() const { return m_nothingStored; }
    // The record last loaded was written while its history limits stood in for
    // unread ones, and why they did; nothing when its limits are the user's.
    const std::optional<Unread> &limitsStandIn() const { return m_limitsStandIn; }

    // Named values of other features (text and flags).
    std::optional<QString> string(const QString &key) const;
    bool setString(const QString &key, const QString &value);
    // Missing or not a flag: nothing.
    std::optional<bool> flag(const QString &key) const;
    bool setFlag(const QString &key, bool value);
    bool remove(const QString &key);

    // What the running application tells the user of the store. The handler
    // answers whether it told: a failed write it told is told again only
    // after a write was made since.
    enum class Trouble {
        writeFailed, // a value could not be written (the stage "settings.write.failed" in the log)
        fileMalformed, // the file, changed by another program, is malformed: this run's changes stay in memory
    };
    void setTroubleHandler(std::function<bool(Trouble)> handler);

private:
    // A write of `key` that did not reach the file: logged, and told.
    bool failed(const QString &key);
    bool written();
    // The values read, written and removed wherever this store keeps them.
    QVariant value(const QString &key) const;
    bool write(const QString &key, const QVariant &value);
    bool erase(const QString &key);
    // Before each write: the user's store still in its own folder and file,
    // and a file changed by another program read again; else the store goes
    // on in memory. False: whether the changed file may be written is not
    // known (it could not be read), so nothing is written this time.
    bool followFile();
    // The file as last read or written, and the values then.
    void remember();
    // The user's store only: still its own folder and file, or now in memory.
    bool ownLocation();
    void keepInMemory(const Error &why);
    // A file the reader could not read or found malformed: never written, and
    // its values are not used; the run goes on in memory.
    void leaveUnreadFile(Unread reason);
    // Whether the file of a settings object just made may be used.
    static std::unique_ptr<SettingsStore> checked(std::unique_ptr<QSettings> settings, const QString &file);
    // The reader keeps the first problem it met as its status for good, so
    // that every later write would seem to fail: one that met a problem is
    // replaced before the next write (holding the same values), so that the
    // status after each write is that write's own.
    void renewReader();
    bool commit();

    std::unique_ptr<QSettings> m_settings;
    QString m_file; // the user's store: its file, whose place is checked before each write
    std::optional<QVariantHash> m_memory; // the values of a store that keeps them in memory
    std::optional<Error> m_refused;
    std::optional<QString> m_pendingUnreadable; // the unreadable text, until it is copied
    std::optional<Error> m_unreadableError;
    std::optional<Unread> m_refusedAtStart; // the file's values were never read, and why
    std::optional<Unread> m_unread;
    std::optional<Unread> m_limitsStandIn;
    bool m_nothingStored = false;
    struct Seen {
        qint64 size = 0;
        QDateTime modified;
    };
    Seen m_seen; // the file's size and time of change as last read or written
    QVariantHash m_held; // the values then
    std::function<bool(Trouble)> m_trouble;
    bool m_failing = false; // a write failed and was told, and none was made since
};

} // namespace ostrel
