/*
 * Orders folder names: the saved names come first in their own order, then the remaining names
 * come sorted, with one entry per exact name.
 */
#include "core/clip/FolderOrder.h"

#include "core/common/Text.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace ostrel::FolderOrder {

QStringList resolve(const QStringList &saved, const QStringList &contents)
{
    struct Keyed {
        QString name;
        QString key; // NFC form, compared by code point
    };
    std::vector<Keyed> sorted;
    sorted.reserve(std::size_t(contents.size()));
    for (const QString &name : contents)
        sorted.push_back({name, name.normalized(QString::NormalizationForm_C)});
    // The sort is stable, so names with equal NFC keys keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Keyed &a, const Keyed &b) { return text::compareCodePoints(a.key, b.key) < 0; });

    QStringList result;
    QSet<QString> seen;
    auto keep = [&](const QString &name) {
        // Names are compared as written, not by NFC key. Two spellings that normalize alike both
        // stay, next to each other after sorting. A saved name absent from contents is still kept.
        if (name.isEmpty() || seen.contains(name))
            return;
        seen.insert(name);
        result.append(name);
    };
    for (const QString &name : saved)
        keep(name);
    for (const Keyed &entry : sorted)
        keep(entry.name);
    return result;
}

} // namespace ostrel::FolderOrder
