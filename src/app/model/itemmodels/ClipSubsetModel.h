#pragma once

#include "app/model/itemmodels/ClipListModel.h"

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QUuid>

#include <optional>

namespace ostrel {

// The rows of a clip list whose ids are given, in the order given: a page of
// search results or of a folder over the whole history or template list. The
// rows follow the list (a changed clip repaints, a removed one goes); a new id
// shows once the list has its clip. The view's current clip (the selection
// or the highlight it is told of) is the one whose ClipListModel::CurrentRole is true.
class ClipSubsetModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ClipSubsetModel(ClipListModel &clips, QObject *parent = nullptr);

    ClipListModel &clips() const { return m_clips; }
    // Shows the clips of `ids` in that order (an id given twice shows once).
    void setIds(const QList<QUuid> &ids);
    const QList<QUuid> &ids() const { return m_ids; }

    // The clip whose row is current (none: no row is); the rows that gain or
    // lose it repaint.
    void setCurrent(const std::optional<QUuid> &id);
    const std::optional<QUuid> &current() const { return m_current; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The clip of a row of this model.
    const Clip &clipAt(int row) const;
    // The row of a clip; -1 when it has none.
    int rowOf(const QUuid &id) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    ClipListModel &m_clips;
    QList<QUuid> m_ids;
    QHash<QUuid, qsizetype> m_order;
    std::optional<QUuid> m_current;
};

} // namespace ostrel
