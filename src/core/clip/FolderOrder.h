#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel::FolderOrder {

// The saved folder names first, in their order (kept even when empty), then the
// other names of `contents` in code-point order of their NFC forms; no empty name,
// no duplicates.
QStringList resolve(const QStringList &saved, const QStringList &contents);

// The list with `moved` taken out and put in front of `target` (behind it when
// `after`); unchanged when they are equal or either is missing.
template <typename T>
QList<T> inserting(const T &moved, const T &target, bool after, const QList<T> &list)
{
    if (moved == target)
        return list;
    const qsizetype from = list.indexOf(moved);
    if (from < 0)
        return list;
    QList<T> result = list;
    result.removeAt(from);
    const qsizetype to = result.indexOf(target);
    if (to < 0)
        return list;
    result.insert(after ? to + 1 : to, moved);
    return result;
}

// The list with `moved` dropped onto `target`: it takes the target's place, so
// it lands behind the target when moved down and in front of it when moved up.
// Unchanged when they are equal or either is missing.
template <typename T>
QList<T> moving(const T &moved, const T &target, const QList<T> &list)
{
    if (moved == target)
        return list;
    const qsizetype from = list.indexOf(moved);
    const qsizetype to = list.indexOf(target);
    if (from < 0 || to < 0)
        return list;
    QList<T> result = list;
    result.removeAt(from);
    result.insert(to, moved);
    return result;
}

// Folder names: in front of the target.
inline QStringList movingBefore(const QString &moved, const QString &target, const QStringList &list)
{
    return inserting<QString>(moved, target, false, list);
}

} // namespace ostrel::FolderOrder
