/*
 * Puts template clips in order in three passes. The first indexes each template's position by id.
 * The second walks the saved ids, appends every template under each id and marks it placed. The
 * third sorts the unplaced templates by creation date and appends them. Each template appears in
 * the result exactly once.
 */
#include "core/clip/TemplateOrder.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace ostrel::TemplateOrder {

QList<Clip> resolve(const QList<Clip> &clips, const QList<QUuid> &saved)
{
    std::vector<const Clip *> templates;
    QHash<QUuid, QList<qsizetype>> byId;
    for (const Clip &clip : clips) {
        if (!clip.isTemplate)
            continue;
        // An id maps to a list of positions, so two templates that share an id are both appended
        // where that id stands in `saved`.
        byId[clip.id].append(qsizetype(templates.size()));
        templates.push_back(&clip);
    }
    std::vector<bool> placed(templates.size(), false);
    QList<Clip> result;
    result.reserve(qsizetype(templates.size()));
    for (const QUuid &id : saved) {
        const auto found = byId.find(id);
        if (found == byId.end())
            continue;
        for (qsizetype index : *found) {
            result.append(*templates[std::size_t(index)]);
            placed[std::size_t(index)] = true;
        }
        // Erasing the entry means a repeated saved id finds nothing later, so no template is
        // appended twice.
        byId.erase(found);
    }
    std::vector<const Clip *> rest;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (!placed[i])
            rest.push_back(templates[i]);
    }
    // stable_sort keeps templates with equal createdAt in their order within `clips`.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const Clip *a, const Clip *b) { return a->createdAt < b->createdAt; });
    for (const Clip *clip : rest)
        result.append(*clip);
    return result;
}

} // namespace ostrel::TemplateOrder
