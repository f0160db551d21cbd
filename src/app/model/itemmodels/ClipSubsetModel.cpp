/*
 * Narrows one shared ClipListModel to a given list of ids, shown in that order. filterAcceptsRow
 * keeps the rows whose id is in m_order, and lessThan sorts them by the id's position in that
 * list. setIds rebuilds m_order and reruns both. setCurrent only repaints the rows that gain or
 * lose CurrentRole, which data answers itself.
 */
#include "app/model/itemmodels/ClipSubsetModel.h"

#include <utility>

namespace ostrel {

ClipSubsetModel::ClipSubsetModel(ClipListModel &clips, QObject *parent) : QSortFilterProxyModel(parent), m_clips(clips)
{
    setSourceModel(&m_clips);
    // Sorting on column 0 turns lessThan on; without this call the rows would keep the source
    // order.
    sort(0);
}

void ClipSubsetModel::setIds(const QList<QUuid> &ids)
{
    if (ids == m_ids)
        return;
    m_ids = ids;
    m_order.clear();
    m_order.reserve(ids.size());
    // Worked: ids A B A give A→2 and B→1, so B shows before A.
    for (qsizetype i = 0; i < ids.size(); ++i)
        m_order.insert(ids[i], i); // a repeated id keeps its last place; it shows once either way
    // Reruns filtering and sorting against the new m_order.
    invalidate();
}

void ClipSubsetModel::setCurrent(const std::optional<QUuid> &id)
{
    if (id == m_current)
        return;
    const std::optional<QUuid> old = std::exchange(m_current, id);
    for (const std::optional<QUuid> &changed : {old, id}) {
        // rowOf gives -1 for an id that is not shown, so no signal goes out for it.
        const int row = changed ? rowOf(*changed) : -1;
        if (row >= 0) {
            const QModelIndex at = index(row, 0);
            Q_EMIT dataChanged(at, at, {ClipListModel::CurrentRole});
        }
    }
}

QVariant ClipSubsetModel::data(const QModelIndex &index, int role) const
{
    if (role == ClipListModel::CurrentRole) {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        // clipAt maps this proxy row to its source row before comparing ids.
        return m_current.has_value() && clipAt(index.row()).id == *m_current;
    }
    return QSortFilterProxyModel::data(index, role);
}

const Clip &ClipSubsetModel::clipAt(int row) const { return m_clips.clipAt(mapToSource(index(row, 0)).row()); }

int ClipSubsetModel::rowOf(const QUuid &id) const
{
    // An id outside the subset has no row, so this skips the scan of the source list.
    if (!m_order.contains(id))
        return -1;
    const int source = m_clips.rowOf(id);
    return source < 0 ? -1 : mapFromSource(m_clips.index(source)).row();
}

bool ClipSubsetModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Only top-level rows pass; the list has no children.
    return !sourceParent.isValid() && m_order.contains(m_clips.clipAt(sourceRow).id);
}

bool ClipSubsetModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Both rows have already passed the filter, so both ids are in m_order and compare by their
    // given positions.
    return m_order.value(m_clips.clipAt(left.row()).id) < m_order.value(m_clips.clipAt(right.row()).id);
}

} // namespace ostrel
