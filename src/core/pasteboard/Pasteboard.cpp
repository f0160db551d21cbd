#include "core/pasteboard/Pasteboard.h"

#include <algorithm>

namespace ostrel {

QList<PasteboardItem> pasteboardItems(const QList<Representation> &representations)
{
    QList<int> indices;
    for (const Representation &representation : representations) {
        if (!indices.contains(representation.item))
            indices.append(representation.item);
    }
    std::sort(indices.begin(), indices.end());
    QList<PasteboardItem> items;
    items.reserve(indices.size());
    for (int index : std::as_const(indices)) {
        PasteboardItem item;
        for (const Representation &representation : representations) {
            if (representation.item == index)
                item.append(PasteboardFlavour{representation.type, representation.data});
        }
        items.append(std::move(item));
    }
    return items;
}

} // namespace ostrel
