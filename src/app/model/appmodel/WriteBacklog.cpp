/*
 * Folds changes into the backlog and drains it. add() merges a later change into the held rows and
 * removals. taken() drops what a separately written change made stale. firstRows(), rowsWritten()
 * and removalsDone() empty it in order. Throughout, m_bytes stays the sum of the payload sizes in
 * m_rows, and m_large lists exactly the held rows marked large.
 */
#include "app/model/appmodel/WriteBacklog.h"

#include <QHash>

namespace ostrel {

void WriteBacklog::add(const ClipStore::Sealed &rows, const QSet<QUuid> &large, const QList<QUuid> &remove)
{
    // A removal goes before every row of the write: an id removed and then
    // written again is removed and inserted anew, as the two writes would.
    if (!remove.isEmpty()) {
        const QSet<QUuid> gone(remove.cbegin(), remove.cend());
        m_rows.removeIf([&](const auto &row) {
            if (!gone.contains(row.first))
                return false;
            m_bytes -= row.second.size();
            m_large.remove(row.first);
            return true;
        });
        // Removal ids stay unique and in first-seen order, so an id removed twice is listed once.
        QSet<QUuid> listed(m_removals.cbegin(), m_removals.cend());
        for (const QUuid &id : remove) {
            if (!listed.contains(id)) {
                listed.insert(id);
                m_removals.append(id);
            }
        }
    }
    // Position of each held id's row, so a rewrite of a held id replaces its payload in place and
    // keeps the place its id first had.
    QHash<QUuid, qsizetype> places;
    places.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        places.insert(m_rows[i].first, i);
    for (const auto &row : rows) {
        // The new size is added and the replaced one subtracted; e.g. replacing a 40-byte payload
        // with a 60-byte one raises m_bytes by 20.
        m_bytes += row.second.size();
        if (const auto found = places.constFind(row.first); found != places.constEnd()) {
            m_bytes -= m_rows[*found].second.size();
            m_rows[*found].second = row.second;
        } else {
            places.insert(row.first, m_rows.size());
            m_rows.append(row);
        }
        // The latest change of an id decides whether it counts as large.
        if (large.contains(row.first))
            m_large.insert(row.first);
        else
            m_large.remove(row.first);
    }
}

void WriteBacklog::taken(const QSet<QUuid> &ids)
{
    // Nothing to drop on either side: the scans are skipped.
    if (ids.isEmpty() || isEmpty())
        return;
    m_rows.removeIf([&](const auto &row) {
        if (!ids.contains(row.first))
            return false;
        m_bytes -= row.second.size();
        m_large.remove(row.first);
        return true;
    });
    m_removals.removeIf([&](const QUuid &id) { return ids.contains(id); });
}

ClipStore::Sealed WriteBacklog::firstRows(qint64 budget) const
{
    qsizetype count = 0;
    qint64 bytes = 0;
    // The first row is always taken, even past the budget, so draining progresses; e.g. sizes 30,
    // 50, 40 with budget 100 give two rows (80 bytes), with budget 20 one row.
    while (count < m_rows.size() && (count == 0 || bytes + m_rows[count].second.size() <= budget))
        bytes += m_rows[count++].second.size();
    return m_rows.first(count);
}

QSet<QUuid> WriteBacklog::rowsWritten(qsizetype count)
{
    QSet<QUuid> written;
    QSet<QUuid> large;
    for (qsizetype i = 0; i < count; ++i) {
        const QUuid &id = m_rows[i].first;
        written.insert(id);
        m_bytes -= m_rows[i].second.size();
        if (m_large.remove(id))
            large.insert(id);
    }
    // The written rows are always the leading ones, so removing the prefix keeps the rest in
    // order.
    m_rows.remove(0, count);
    m_removals.removeIf([&](const QUuid &id) { return written.contains(id); });
    return large;
}

void WriteBacklog::clear()
{
    // Rows, large marks, removals and the byte count are reset together, keeping the byte
    // invariant.
    m_rows = {};
    m_large = {};
    m_removals = {};
    m_bytes = 0;
}

} // namespace ostrel
