#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/SymmetricKey.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class VaultDatabase;

// Reads and opens every sealed record of a store. With workers, the rows are cut
// into ranges of storage order that the caller's thread (through the store's own
// connection) and up to `workers` more threads (each through a read-only
// connection of its own) read and open straight from SQLite's buffers, so
// neither reading nor opening waits on one thread. Should another connection
// change the store meanwhile, or a range fail to be read, the load is read again
// on the caller's thread alone, as it is without workers or with few records. A
// record that does not open never stops the others.
class SealedLoad {
public:
    // With `bodies`, each clip leaves its large bodies in that store (the records'
    // store) as soon as it is opened.
    SealedLoad(const SymmetricKey &key, unsigned workers, std::shared_ptr<const StoredBodies> bodies = nullptr);

    // What a load read.
    struct Opened {
        QList<Clip> clips; // the records that opened, in storage order
        std::vector<QUuid> rowIds; // every row's id by place (0 = first); null when not a well-formed id
        std::vector<qsizetype> failed; // the places of the records that did not open, ascending
        std::optional<Error> firstFailure; // the error of the first of them
    };

    // Reads every record of `store`, the store file at `path`; an error only when
    // the store itself cannot be read.
    Result<Opened> read(VaultDatabase &store, const QString &path) const;

    // A range is cut at this many records or payload bytes, whichever comes first.
    static constexpr qsizetype rangeRecords = 64;
    static constexpr qint64 rangeBytes = qint64(4) << 20;

private:
    struct Range {
        qint64 first = 0; // rowids, both included
        qint64 last = 0;
        QList<Clip> clips;
        std::vector<QUuid> ids;
        std::vector<qsizetype> failed; // places within the range
        std::optional<Error> error;
    };
    // Opens one row's record into `range`.
    void take(Range &range, QByteArrayView id, const QByteArray *payload) const;
    // The load read in ranges on several threads; nothing when it must be read again on one.
    std::optional<Opened> readInRanges(VaultDatabase &store, const QString &path) const;
    static Opened gather(std::vector<Range> &ranges);

    const SymmetricKey &m_key;
    const unsigned m_workers;
    const std::shared_ptr<const StoredBodies> m_bodies;
};

} // namespace ostrel
