#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {

// The vault's SQLite store: one table "Record" with the clip id (16 bytes, unique)
// and the sealed payload, in write-ahead-log mode with secure delete and a bounded
// log. Only prepared statements; every write is one transaction (removals that
// free much space, a few), rolled back on any error.
class VaultDatabase {
public:
    static inline const QString fileName = QStringLiteral("Vault.sqlite");

    // Opens or creates the store file (never through a symbolic link).
    static Result<std::unique_ptr<VaultDatabase>> open(const QString &path);
    // Opens an existing store file for reading records only.
    static Result<std::unique_ptr<VaultDatabase>> openForReading(const QString &path);
    // Has the kernel start reading the store file at `path` (a regular file, not
    // a link) into the page cache, on a thread of its own that nobody waits for,
    // as the request can wait on a busy disk: started before the key is fetched,
    // the store comes off the disk while the start does its other work. Nothing
    // for a file larger than a quarter of the memory, or none at all.
    static void readAhead(const QString &path);
    ~VaultDatabase();
    VaultDatabase(const VaultDatabase &) = delete;
    VaultDatabase &operator=(const VaultDatabase &) = delete;

    // Calls `visit` with every row's id as stored (empty when it is not a blob) and
    // payload (nothing when it is not a blob), in storage order; both are views
    // valid during the call. The first failure of `visit` ends the walk and is returned.
    using RecordVisit = std::function<Result<void>(QByteArrayView id, const QByteArray *payload)>;
    Result<void> forEachRecord(const RecordVisit &visit);
    // As forEachRecord, for the rows whose rowid lies in [first, last] only.
    Result<void> forEachRecordBetween(qint64 first, qint64 last, const RecordVisit &visit);

    // A row's place in storage order and the size of its payload.
    struct RowSize {
        qint64 rowid = 0;
        qint64 bytes = 0;
    };
    // Every row's rowid and payload size in storage order, read without the payloads.
    Result<std::vector<RowSize>> rowSizes();
    // A number that changes whenever another connection commits a change to the store.
    Result<qint64> dataVersion();

    // The payload of the row of `id`; nothing when there is no such row (or its
    // payload is not a blob).
    Result<std::optional<QByteArray>> record(const QUuid &id);

    // Rows to insert or replace: the clip id and its sealed payload, in order.
    using Rows = QList<std::pair<QUuid, QByteArray>>;

    // What a write left done: its upserts and its removals, each stored or not.
    struct Written {
        Result<void> upserts;
        Result<void> removals;
        bool done() const { return upserts && removals; }
        // The first failure (the removals' first), or success.
        Result<void> result() const { return removals ? upserts : removals; }
    };
    // How a write may end when the disk is full.
    enum class Partial {
        // Everything or nothing of the upserts (removals done in earlier steps stay done).
        never,
        // When the removals do not fit on the disk, the upserts are still written
        // on their own (an id among both is replaced, not removed), and the
        // removals that were not done are told apart in Written::removals.
        removalsMayWait,
    };

    // Deletes the rows of `remove`, then inserts or replaces the rows of `upsert`,
    // in one transaction; removals that free more than a few MiB are committed in
    // steps of whole rows, the log emptied after each, so that removing needs
    // little free disk (a failed step leaves the earlier steps' removals done).
    // When a step does not fit on a full disk, the removals go again one row
    // per step. Never waits for another connection's lock: a locked store fails
    // at once, before anything is written.
    Written write(const Rows &upsert, const QList<QUuid> &remove, Partial partial);
    Result<void> apply(const Rows &upsert, const QList<QUuid> &remove)
    {
        return write(upsert, remove, Partial::never).result();
    }

    // The SQLite error of a result code, as shown to the user: a store another
    // program holds (busy or locked) is said in words, any other names its code.
    static Error storeError(int resultCode);

private:
    explicit VaultDatabase(sqlite3 *connection) : m_db(connection) {}
    // A connection to `path` with `flags` (and no links, full mutex, extended codes).
    static Result<std::unique_ptr<VaultDatabase>> connect(const QString &path, int flags);
    Result<void> prepare();
    Result<void> execute(const char *sql);
    Result<void> walk(sqlite3_stmt *statement, const RecordVisit &visit);
    // One attempt: the removals in steps freeing at least `stepBytes` each (the last
    // step with the upserts), or every row in one transaction.
    Result<void> writeSteps(const Rows &upsert, const QList<QUuid> &remove, qint64 stepBytes);
    // Checkpoints the log into the store file and truncates it, as far as other
    // connections allow without waiting.
    void truncateJournal();

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_select = nullptr;
    sqlite3_stmt *m_selectOne = nullptr;
    sqlite3_stmt *m_selectRange = nullptr;
    sqlite3_stmt *m_sizes = nullptr;
    sqlite3_stmt *m_dataVersion = nullptr;
    sqlite3_stmt *m_upsert = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    sqlite3_stmt *m_begin = nullptr;
    sqlite3_stmt *m_commit = nullptr;
    sqlite3_stmt *m_rollback = nullptr;
};

} // namespace ostrel
