/*
 * Implements the in-memory pasteboard over three pieces of state: the list of items, extra
 * board-level types, and a set of withheld (item, type) pairs. write() stores this application's
 * own copy, tags each item with a marker flavour and clears the board types and withheld set.
 * setContents() replaces all three as another application's copy and notifies the listeners. Both
 * bump the change count, but only setContents() calls the listeners.
 */
#include "platform/pasteboard/fake/MemoryPasteboard.h"

namespace ostrel {

QStringList MemoryPasteboard::types() const
{
    // Board types come first, then each item's types in item order, each listed once: board [a]
    // with items [b,a] and [c] gives [a,b,c].
    QStringList types = m_boardTypes;
    for (const PasteboardItem &item : m_items) {
        for (const PasteboardFlavour &flavour : item) {
            if (!types.contains(flavour.type))
                types.append(flavour.type);
        }
    }
    return types;
}

QStringList MemoryPasteboard::itemTypes(int item) const
{
    QStringList types;
    if (item < 0 || item >= m_items.size())
        return types;
    for (const PasteboardFlavour &flavour : m_items.at(item)) {
        if (!types.contains(flavour.type))
            types.append(flavour.type);
    }
    return types;
}

std::optional<QByteArray> MemoryPasteboard::data(int item, const QString &type) const
{
    // The withheld check comes before the lookup, so a withheld flavour reads as absent even
    // though its bytes are stored.
    if (item < 0 || item >= m_items.size() || m_withheld.contains({item, type}))
        return std::nullopt;
    for (const PasteboardFlavour &flavour : m_items.at(item)) {
        if (flavour.type == type)
            return flavour.data;
    }
    return std::nullopt;
}

bool MemoryPasteboard::isWithheld(int item, const QString &type) const { return m_withheld.contains({item, type}); }

bool MemoryPasteboard::write(const QList<PasteboardItem> &items)
{
    if (items.isEmpty() || m_refusesWrites)
        return false;
    QList<PasteboardItem> marked = items;
    for (PasteboardItem &item : marked) {
        // Any marker flavour the caller supplied is removed, so each written item ends with
        // exactly one marker, as its last flavour.
        item.removeIf([](const PasteboardFlavour &flavour) { return flavour.type == PasteboardType::marker; });
        item.append(PasteboardFlavour{PasteboardType::marker, pasteboardMarkerValue});
    }
    m_items = std::move(marked);
    m_boardTypes.clear();
    m_withheld.clear();
    ++m_changeCount;
    return true;
}

void MemoryPasteboard::setContents(const QList<PasteboardItem> &items, const QStringList &boardTypes,
                                   const Withheld &withheld)
{
    m_items = items;
    m_boardTypes = boardTypes;
    m_withheld = withheld;
    ++m_changeCount;
    notifyChanged();
}

void MemoryPasteboard::withhold(int item, const QString &type) { m_withheld.insert({item, type}); }

} // namespace ostrel
