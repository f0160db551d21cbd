#pragma once

#include "app/model/appmodel/ClipStore.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace ostrel {

// The changes the store could not take when they were made, sealed once and
// kept to be written later as they are: the rows to write (one per id, in the
// order their ids first came, each with its sealed payload) and the ids to
// remove first. Writing what it holds leaves the store as writing each change
// in turn would have, and so does writing a later change on its own at once
// after dropping what it holds for that change's ids (taken()): in a store of
// rows by id the last change of an id is what stays.
class WriteBacklog {
public:
    bool isEmpty() const { return m_rows.isEmpty() && m_removals.isEmpty(); }
    // How many changes of rows it holds (a row to write or an id to remove).
    qsizetype size() const { return m_rows.size() + m_removals.size(); }
    // The sealed bytes it holds.
    qint64 bytes() const { return m_bytes; }

    // Adds a later change: rows to write (`large`: the ids among them whose clips
    // leave large bodies in the store once written) and ids to remove.
    void add(const ClipStore::Sealed &rows, const QSet<QUuid> &large, const QList<QUuid> &remove);
    // A later change of `ids` was written on its own: what it held for them is
    // dropped, as that change replaced or removed their rows.
    void taken(const QSet<QUuid> &ids);

    const QList<QUuid> &removals() const { return m_removals; }
    bool hasRows() const { return !m_rows.isEmpty(); }
    // The first rows, up to `budget` sealed bytes (at least one row while there is one).
    ClipStore::Sealed firstRows(qint64 budget) const;
    // The first `count` rows were written: dropped, and so are their ids among the
    // removals (the row replaced). Gives the ids among them with large bodies.
    QSet<QUuid> rowsWritten(qsizetype count);
    // The removals were done.
    void removalsDone() { m_removals.clear(); }
    // Empties it.
    void clear();

private:
    ClipStore::Sealed m_rows;
    QSet<QUuid> m_large;
    QList<QUuid> m_removals;
    qint64 m_bytes = 0;
};

} // namespace ostrel
