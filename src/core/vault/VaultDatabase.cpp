#include "core/vault/VaultDatabase.h"

#include "core/vault/VaultError.h"
#include "core/vault/VaultTexts.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// How long opening and reading wait for another connection's lock.
constexpr int busyWaitMs = 2000;
// A write's removals are committed in steps that each free at least this many
// payload bytes, the journal emptied after each: removing large clips then needs
// about one step of free disk, not as much as it frees (secure delete writes every
// freed page again).
constexpr sqlite3_int64 removalStepBytes = sqlite3_int64(8) << 20;
// The write-ahead log is cut back to this size when a checkpoint has emptied it.
constexpr sqlite3_int64 journalLimitBytes = sqlite3_int64(4) << 20;

constexpr const char *selectOneSql = "SELECT payload FROM Record WHERE id = ?1";
constexpr const char *selectRangeSql = "SELECT id, payload FROM Record WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";

// Resets a statement when the scope ends, whatever happened.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt *statement) : m_statement(statement) {}
    ~StatementUse()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_statement;
};

Result<void> stepToDone(sqlite3_stmt *statement)
{
    StatementUse use(statement);
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE)
        return fail(VaultDatabase::storeError(rc));
    return {};
}

Result<void> bindId(sqlite3_stmt *statement, int index, const QUuid &id)
{
    const QByteArray bytes = id.toRfc4122();
    const int rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        return fail(VaultDatabase::storeError(rc));
    return {};
}

} // namespace

Error VaultDatabase::storeError(int resultCode)
{
    const int primary = resultCode & 0xff; // the primary code of an extended one
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return Error{VaultError::storeDomain, resultCode, VaultTexts::storeHeldElsewhere};
    return Error{VaultError::storeDomain, resultCode,
                 VaultTexts::storeFailureHead + QString::number(resultCode) + VaultTexts::storeFailureTail};
}

Result<std::unique_ptr<VaultDatabase>> VaultDatabase::connect(const QString &path, int flags)
{
    sqlite3 *connection = nullptr;
    const int rc
        = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection,
                          flags | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const int code = connection ? sqlite3_extended_errcode(connection) : rc;
        sqlite3_close_v2(connection);
        return fail(storeError(code));
    }
    std::unique_ptr<VaultDatabase> database(new VaultDatabase(connection));
    sqlite3_busy_timeout(connection, busyWaitMs);
    return database;
}

void VaultDatabase::readAhead(const QString &path)
{
    const auto read = [file = QFile::encodeName(path)] {
        // Non-blocking, so that a pipe put in the file's place never holds the thread.
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat entry {};
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (::fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode) && pages > 0 && pageSize > 0
            && entry.st_size <= off_t(pages / 4) * pageSize) {
            // The kernel reads at most its read-ahead window for one request, so
            // the file is asked for a piece at a time.
            constexpr off_t piece = off_t(2) << 20;
            for (off_t at = 0; at < entry.st_size; at += piece)
                ::posix_fadvise(fd, at, std::min(piece, entry.st_size - at), POSIX_FADV_WILLNEED);
        }
        ::close(fd);
    };
    // It holds nothing but its own copy of the path, so it may outlive the vault;
    // where no thread can be had, the load reads the file as it goes.
    try {
        std::thread(read).detach();
    } catch (const std::system_error &) {}
}

Result<std::unique_ptr<VaultDatabase>> VaultDatabase::open(const QString &path)
{
    auto database = connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!database)
        return database;
    // Not a query with outside input: fixed statements run once per connection.
    if (auto done = (*database)->execute("PRAGMA journal_mode=WAL"); !done)
        return fail(done.error());
    if (auto done = (*database)->execute("PRAGMA secure_delete=ON"); !done)
        return fail(done.error());
    // A removal's statement journal holds every page it frees (secure delete):
    // kept in memory, a step needs about its own size of free disk, not twice it.
    if (auto done = (*database)->execute("PRAGMA temp_store=MEMORY"); !done)
        return fail(done.error());
    const QByteArray limit = "PRAGMA journal_size_limit=" + QByteArray::number(journalLimitBytes);
    if (auto done = (*database)->execute(limit.constData()); !done)
        return fail(done.error());
    if (auto done
        = (*database)->execute("CREATE TABLE IF NOT EXISTS Record (id BLOB NOT NULL UNIQUE, payload BLOB NOT NULL)");
        !done)
        return fail(done.error());
    if (auto prepared = (*database)->prepare(); !prepared)
        return fail(prepared.error());
    return database;
}

Result<std::unique_ptr<VaultDatabase>> VaultDatabase::openForReading(const QString &path)
{
    auto database = connect(path, SQLITE_OPEN_READONLY);
    if (!database)
        return database;
    // Its reads go through records once: a small page cache (256 KiB, not 2 MiB) is enough.
    if (auto done = (*database)->execute("PRAGMA cache_size=-256"); !done)
        return fail(done.error());
    const std::pair<sqlite3_stmt **, const char *> statements[] = {
        {&(*database)->m_selectOne, selectOneSql},
        {&(*database)->m_selectRange, selectRangeSql},
    };
    for (const auto &[target, sql] : statements) {
        const int rc = sqlite3_prepare_v3((*database)->m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr);
        if (rc != SQLITE_OK)
            return fail(storeError(rc));
    }
    return database;
}

VaultDatabase::~VaultDatabase()
{
    // The log goes into the store file and is cut to nothing when the writer
    // closes: readers of stored bodies may keep the file open after it, and
    // SQLite removes the log only when the last connection closes.
    if (m_begin) {
        sqlite3_busy_timeout(m_db, 0);
        truncateJournal();
    }
    for (sqlite3_stmt *statement : {m_select, m_selectOne, m_selectRange, m_sizes, m_dataVersion, m_upsert, m_delete,
                                    m_begin, m_commit, m_rollback})
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

Result<void> VaultDatabase::execute(const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        do {
            rc = sqlite3_step(statement);
        } while (rc == SQLITE_ROW);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_OK)
        return fail(storeError(rc));
    return {};
}

Result<void> VaultDatabase::prepare()
{
    const std::pair<sqlite3_stmt **, const char *> statements[] = {
        {&m_select, "SELECT id, payload FROM Record ORDER BY rowid"},
        {&m_selectOne, selectOneSql},
        {&m_selectRange, selectRangeSql},
        // length() of a blob reads only the row's header, never the payload's pages.
        {&m_sizes, "SELECT rowid, length(payload) FROM Record ORDER BY rowid"},
        {&m_dataVersion, "PRAGMA data_version"},
        {&m_upsert,
         "INSERT INTO Record (id, payload) VALUES (?1, ?2) "
         "ON CONFLICT (id) DO UPDATE SET payload = excluded.payload"},
        {&m_delete, "DELETE FROM Record WHERE id = ?1 RETURNING length(payload)"},
        {&m_begin, "BEGIN IMMEDIATE"},
        {&m_commit, "COMMIT"},
        {&m_rollback, "ROLLBACK"},
    };
    for (const auto &[target, sql] : statements) {
        const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr);
        if (rc != SQLITE_OK)
            return fail(storeError(rc));
    }
    return {};
}

Result<void> VaultDatabase::forEachRecord(const RecordVisit &visit)
{
    StatementUse use(m_select);
    return walk(m_select, visit);
}

Result<void> VaultDatabase::forEachRecordBetween(qint64 first, qint64 last, const RecordVisit &visit)
{
    StatementUse use(m_selectRange);
    for (const auto &[index, value] : {std::pair{1, first}, std::pair{2, last}}) {
        if (const int rc = sqlite3_bind_int64(m_selectRange, index, value); rc != SQLITE_OK)
            return fail(storeError(rc));
    }
    return walk(m_selectRange, visit);
}

Result<void> VaultDatabase::walk(sqlite3_stmt *statement, const RecordVisit &visit)
{
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            return {};
        if (rc != SQLITE_ROW)
            return fail(storeError(rc));
        QByteArrayView id;
        if (sqlite3_column_type(statement, 0) == SQLITE_BLOB) {
            const void *bytes = sqlite3_column_blob(statement, 0);
            id = QByteArrayView(static_cast<const char *>(bytes), sqlite3_column_bytes(statement, 0));
        }
        Result<void> visited;
        if (sqlite3_column_type(statement, 1) != SQLITE_BLOB) {
            visited = visit(id, nullptr);
        } else {
            const void *blob = sqlite3_column_blob(statement, 1);
            const int size = sqlite3_column_bytes(statement, 1);
            // A view of SQLite's buffer, valid until the next step.
            const QByteArray payload = QByteArray::fromRawData(static_cast<const char *>(blob), size);
            visited = visit(id, &payload);
        }
        if (!visited)
            return visited;
    }
}

Result<std::vector<VaultDatabase::RowSize>> VaultDatabase::rowSizes()
{
    StatementUse use(m_sizes);
    std::vector<RowSize> rows;
    for (;;) {
        const int rc = sqlite3_step(m_sizes);
        if (rc == SQLITE_DONE)
            return rows;
        if (rc != SQLITE_ROW)
            return fail(storeError(rc));
        rows.push_back({sqlite3_column_int64(m_sizes, 0), sqlite3_column_int64(m_sizes, 1)});
    }
}

Result<qint64> VaultDatabase::dataVersion()
{
    StatementUse use(m_dataVersion);
    const int rc = sqlite3_step(m_dataVersion);
    if (rc != SQLITE_ROW)
        return fail(storeError(rc));
    return qint64(sqlite3_column_int64(m_dataVersion, 0));
}

Result<std::optional<QByteArray>> VaultDatabase::record(const QUuid &id)
{
    StatementUse use(m_selectOne);
    if (auto bound = bindId(m_selectOne, 1, id); !bound)
        return fail(bound.error());
    const int rc = sqlite3_step(m_selectOne);
    if (rc == SQLITE_DONE)
        return std::optional<QByteArray>();
    if (rc != SQLITE_ROW)
        return fail(storeError(rc));
    if (sqlite3_column_type(m_selectOne, 0) != SQLITE_BLOB)
        return std::optional<QByteArray>();
    const void *blob = sqlite3_column_blob(m_selectOne, 0);
    return std::optional<QByteArray>(QByteArray(static_cast<const char *>(blob), sqlite3_column_bytes(m_selectOne, 0)));
}

VaultDatabase::Written VaultDatabase::write(const Rows &upsert, const QList<QUuid> &remove, Partial partial)
{
    // A write never waits for another connection's lock: it fails at once with
    // SQLITE_BUSY and the caller writes again later.
    sqlite3_busy_timeout(m_db, 0);
    const auto isFull = [](const Result<void> &result) {
        return !result && result.error().domain == VaultError::storeDomain
            && (result.error().code & 0xff) == SQLITE_FULL;
    };
    Written written;
    Result<void> done = writeSteps(upsert, remove, removalStepBytes);
    if (done || !isFull(done) || remove.isEmpty()) {
        written = {done, done};
    } else if (partial == Partial::never) {
        // A step did not fit on the disk: the removals again, one row per step.
        truncateJournal();
        done = writeSteps(upsert, remove, 1);
        written = {done, done};
    } else {
        truncateJournal();
        // The removals one row per step, then the upserts on their own, whether
        // the removals fit or not. An id among both is replaced by its upsert.
        QSet<QUuid> upserted;
        upserted.reserve(upsert.size());
        for (const auto &row : upsert)
            upserted.insert(row.first);
        QList<QUuid> rest;
        rest.reserve(remove.size());
        for (const QUuid &id : remove) {
            if (!upserted.contains(id))
                rest.append(id);
        }
        written.removals = writeSteps({}, rest, 1);
        if (!written.removals)
            truncateJournal();
        written.upserts = upsert.isEmpty() ? Result<void>() : writeSteps(upsert, {}, removalStepBytes);
    }
    sqlite3_busy_timeout(m_db, busyWaitMs);
    return written;
}

Result<void> VaultDatabase::writeSteps(const Rows &upsert, const QList<QUuid> &remove, qint64 stepBytes)
{
    if (auto begun = stepToDone(m_begin); !begun)
        return begun;
    sqlite3_int64 stepFreed = 0; // payload bytes removed in the open transaction
    bool emptyJournal = false; // a step removed enough to empty the journal after it
    auto body = [&]() -> Result<void> {
        for (const QUuid &id : remove) {
            if (stepFreed >= stepBytes) {
                if (auto committed = stepToDone(m_commit); !committed)
                    return committed;
                truncateJournal();
                stepFreed = 0;
                if (auto begun = stepToDone(m_begin); !begun)
                    return begun;
            }
            StatementUse use(m_delete);
            if (auto bound = bindId(m_delete, 1, id); !bound)
                return bound;
            int rc = sqlite3_step(m_delete);
            for (; rc == SQLITE_ROW; rc = sqlite3_step(m_delete))
                stepFreed += sqlite3_column_int64(m_delete, 0);
            if (rc != SQLITE_DONE)
                return fail(storeError(rc));
            emptyJournal = emptyJournal || stepFreed >= stepBytes;
        }
        for (const auto &[id, payload] : upsert) {
            StatementUse use(m_upsert);
            if (auto bound = bindId(m_upsert, 1, id); !bound)
                return bound;
            if (const int rc
                = sqlite3_bind_blob64(m_upsert, 2, payload.constData(), sqlite3_uint64(payload.size()), SQLITE_STATIC);
                rc != SQLITE_OK)
                return fail(storeError(rc));
            if (const int rc = sqlite3_step(m_upsert); rc != SQLITE_DONE)
                return fail(storeError(rc));
        }
        return stepToDone(m_commit);
    };
    auto done = body();
    if (!done) {
        // Only roll back a transaction that is still open (a failed COMMIT may have ended it).
        if (!sqlite3_get_autocommit(m_db))
            (void)stepToDone(m_rollback);
    }
    if (emptyJournal)
        truncateJournal();
    return done;
}

void VaultDatabase::truncateJournal()
{
    // Copies the journal into the store file, whose pages already exist, and cuts
    // it to nothing. Without waiting: while another connection reads or writes,
    // it copies what it can and the journal stays for the next checkpoint.
    (void)sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

} // namespace ostrel
