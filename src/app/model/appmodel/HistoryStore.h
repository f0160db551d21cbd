#pragma once

#include "app/model/appmodel/BackgroundWork.h"
#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/WriteBacklog.h"
#include "core/clip/Clip.h"
#include "core/clip/RetentionPolicy.h"
#include "platform/scheduler/Scheduler.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <span>

namespace ostrel {

class AppModel;
class KeyStore;

// The clips and their store: opening it, recording a copy (de-duplication and
// the retention rule), committing a changed list and reopening the store after
// a failure. Owned by the model (AppModel::history()).
//
// Every change of the list goes through commitList or commitKnown, which hand
// only the difference (upserted clips, removed ids) to the store and then to
// setClips: the one place the published list changes (clipsCommitted with that
// difference, or clipsLoaded for a list read from the store; then clipsChanged).
// A kept change that the retry writes later is published the same way once
// written, with its clips' large bodies now read from the store, so that no copy
// of the list (a list model, a cache) keeps their bytes in memory.
//
// A failed write loses at most the change it carried: a change that cannot be
// written (a body that can no longer be read) fails alone; while the store
// cannot take writes (locked by another process, disk full) changes are kept in
// memory, sealed once, and written by a retry a slice at a time, while each new
// change is still tried on its own at once; removals that do not fit on the
// disk never hold back the clips of a write. Only a store file that cannot be
// written at all stops recording until it is reconnected. The store is never
// waited on. Each failure is logged and shown once; what the quit's last try
// could not write is named at the next start.
class HistoryStore : public QObject {
    Q_OBJECT
public:
    HistoryStore(AppModel &model, ClipStoreOpener openStore, std::shared_ptr<KeyStore> keyStore,
                 std::shared_ptr<Scheduler> scheduler);
    ~HistoryStore() override;

    const QList<Clip> &clips() const { return m_clips; }

    // The single path by which a changed clip list reaches the store: only new
    // or changed clips and vanished ids are handed on. False when not stored.
    bool commit(const QList<Clip> &list) { return commitList(list, nullptr); }
    // The same, where `changed` names every id whose clip may differ from the one
    // in `clips`; the others are known to be equal and are not compared again.
    bool commitList(const QList<Clip> &list, const QSet<QUuid> *changed)
    {
        return commitList(list, changed, Keep::whenPassing);
    }
    // Commits a list whose difference to `clips` the caller knows exactly.
    bool commitKnown(const QList<Clip> &list, const QList<Clip> &upsert, const QList<QUuid> &remove);
    // As commit(), for a change whose caller is told at once whether it is
    // stored: one the store cannot take now is not kept for later but refused
    // (false), and the list stays as it was.
    bool commitNow(const QList<Clip> &list);
    // Applies the retention rule now; commits only when the set of ids changes.
    // Reads no clip while nothing can have left the rule's result since it was
    // last applied (the same list and rule, and no clip old enough to expire).
    void prune();
    // How many times the retention rule went through the whole list (for tests
    // and benchmarks).
    int retentionWalks() const { return m_retentionWalks; }
    // De-duplicates, applies the retention rule and commits; true when the
    // history was committed with the clip in it.
    bool addHistory(Clip clip, bool manual);
    // The retention rule from the preferences; while their limits stand in for
    // unread ones (PreferenceState::limitsStandIn), a rule that keeps every
    // clip (prune() logs "history.prune.deferred" once).
    RetentionPolicy policy() const;
    // The fingerprint of a clip of `clips`, computed once per content.
    const QString &fingerprintOf(const Clip &clip) const;
    // How many fingerprints of clips of `clips` were computed (for tests and benchmarks).
    int fingerprintsComputed() const { return m_fingerprintsComputed; }
    // The changes kept for a retry (for tests and benchmarks).
    const WriteBacklog &backlog() const { return m_backlog; }

    // Opens the store at start without waiting for the keyring (a fresh, never
    // stored key in self-check mode). Here and at a reconnection, the model
    // hears what was read (AppModel::historyRead) before the first prune.
    void openAtStart();
    // Opens the store again in the background (the keyring may ask the user).
    void reconnectStorage();

    const std::optional<QString> &storageError() const { return m_storageError; }
    // Self-check operation: shows `error` as the storage problem (or none)
    // without touching the store, as a failed or restored open would.
    void setStorageErrorForSelfCheck(std::optional<QString> error) { setStorageError(std::move(error)); }
    bool storageConnecting() const { return m_storageConnecting; }
    bool storageReconnected() const { return m_storageReconnected; }
    // How many records the open store left out because they could not be opened
    // (the rest of the history is usable; those rows stay in the file untouched).
    qsizetype unopenedRecords() const { return m_unopenedRecords; }
    // The sentence that tells the user about them; nothing while there are none.
    std::optional<QString> unopenedNotice() const;

Q_SIGNALS:
    // A commit reached the store: the clips added or changed and the ids removed,
    // emitted once `clips()` holds the new list and before clipsChanged. Also
    // when the retry wrote kept clips: those clips, now reading their large
    // bodies from the store.
    void clipsCommitted(const QList<Clip> &upserted, const QList<QUuid> &removed);
    // A list was loaded from the store (at start, on reconnection): `clips()`
    // holds it, and clipsChanged follows.
    void clipsLoaded();
    void clipsChanged();
    void storageErrorChanged();
    void storageConnectingChanged();
    void storageReconnectedChanged();
    void unopenedRecordsChanged();

private:
    // Where a list given to setClips comes from.
    enum class Change {
        committed, // a commit (clipsCommitted with its difference)
        loaded, // a load from the store (clipsLoaded)
        // the kept clips `upserted`, written by the retry: the same content, now
        // with their large bodies left in the store (clipsCommitted with them)
        writtenLater,
    };
    // The one place the list changes: drops the cached fingerprints and byte
    // counts of the upserted and removed clips (but for writtenLater, which
    // changes no content), then publishes the list.
    void setClips(QList<Clip> list, const QList<Clip> &upserted, const QList<QUuid> &removed,
                  Change change = Change::committed);
    // Whether a change the store cannot take now is kept for a later write.
    enum class Keep { whenPassing, never };
    bool commitList(const QList<Clip> &list, const QSet<QUuid> *changed, Keep keep);
    // Writes a change and publishes `list`: the common end of commitList and commitKnown.
    bool store(const QList<Clip> &list, const QList<Clip> &upsert, const QList<QUuid> &remove, Keep keep);
    enum class Written { stored, kept, failed };
    // Seals a change and writes it on its own (what the kept changes hold for
    // its ids is dropped once it is written). stored: the store holds it; kept:
    // it waits with the kept changes for a retry (all or, when only removals
    // did not fit, those); failed: it is refused (and was reported).
    // `large`: the ids of upserts whose large bodies the store now holds.
    Written write(const QList<Clip> &upsert, const QList<QUuid> &remove, Keep keep, QSet<QUuid> &large);
    // Keeps a change (or its removals) for a retry, telling the user at the first.
    void keepForRetry(const ClipStore::Sealed &rows, const QSet<QUuid> &large, const QList<QUuid> &remove,
                      const Error &error);
    // Writes a slice of the kept changes (the retry timer): the removals and
    // the first rows, up to a copy's worth of bytes; the next slice follows at
    // once, a failure waits longer each time. `removals`: whether the removals
    // are tried (not again within a round in which they did not fit).
    void retryWrites(bool removals = true);
    void scheduleRetry(int delayMs, bool removals = true);
    // The kept changes were all written.
    void backlogWritten();
    // The end of a failure that leaves the store unusable until it is reconnected.
    // Empties the kept changes and cancels their retry.
    void dropBacklog();
    void failStore(const Error &error);
    // Logs and shows a failure once.
    void reportWriteFailure(const char *stage, const Error &error, const QString &shown);
    // The retry wrote the kept clips of `stored` (ids of clips with large
    // bodies): publishes the list with their bodies left in the store.
    void publishWrittenLater(const QSet<QUuid> &stored);
    // Leaves the large bodies of the clips of `list` whose records the store now
    // holds (`stored`, ids of clips with large bodies) in the store.
    void leaveBodiesInStore(QList<Clip> &list, const QSet<QUuid> &stored) const;
    // The ids of the clips of `upsert` with large bodies.
    static QSet<QUuid> largeIds(const QList<Clip> &upsert);
    // Tells the next start about kept changes that a quit could not write.
    void rememberLostAtQuit(qsizetype changes, const Error &error);
    // Shows and forgets what the last quit could not write.
    void adoptLostAtQuit();
    // The byte count of a clip of `clips`, measured once per content.
    qint64 byteCountOf(const Clip &clip) const;
    // Measures every loaded clip for the byte budget at once, spread over the
    // machine's cores (a loaded history's first prune measures them all).
    void measureLoadedClips() const;
    // The retention rule of `policy()` applied to `list`, with the byte counts of
    // stored clips taken from the cache (`fresh`, when given, is not stored yet and
    // is measured). `dropped` receives the ids of the clips left out, in list order.
    QList<Clip> retained(std::span<const Clip *const> list, Timestamp now, const Clip *fresh,
                         QList<QUuid> *dropped) const;
    // Records that `clips` is the result of `rule` as of now (a list the rule
    // would leave as it is until its oldest history clip expires).
    void settle(const RetentionPolicy &rule);
    void setStorageError(std::optional<QString> error);
    // Takes the count of records the store just opened left out: logs it and,
    // when there are some, tells the user once with a toast.
    void adoptUnopenedRecords(const char *stage);
    void finishReconnect(Result<std::unique_ptr<ClipStore>> store, Result<QList<Clip>> clips);
    // The key store's reason for the latest failure, as a detail of the log.
    QMap<QString, QString> keyStoreFailure() const;

    AppModel &m_model;
    ClipStoreOpener m_openStore;
    std::shared_ptr<KeyStore> m_keyStore;
    std::shared_ptr<Scheduler> m_scheduler;
    QList<Clip> m_clips;
    std::unique_ptr<ClipStore> m_vault;
    std::optional<QString> m_storageError;
    bool m_storageConnecting = false;
    bool m_storageReconnected = false;
    qsizetype m_unopenedRecords = 0;
    TaskHandle m_unopenedToast; // the toast, at the next turn of the event loop
    TaskHandle m_lostToast; // likewise, for what the last quit could not write
    StaleGuard m_reconnect;
    // The changes accepted while the store could not take them, sealed once.
    WriteBacklog m_backlog;
    TaskHandle m_retry; // the next retry of the backlog
    int m_retryDelayMs = 0;
    mutable QHash<QUuid, QString> m_fingerprints; // by clip id; dropped when the clip changes
    mutable QHash<QUuid, qint64> m_byteCounts; // likewise
    // The rule `clips` was last settled under and its oldest history clip's
    // creation time (nothing while the list may not be the rule's result).
    struct Settled {
        RetentionPolicy rule;
        std::optional<Timestamp> oldest;
    };
    std::optional<Settled> m_settled;
    int m_retentionWalks = 0;
    bool m_pruneDeferralLogged = false;
    mutable int m_fingerprintsComputed = 0;
};

} // namespace ostrel
