/*
 * Keeps each pasteboard's listener registry and the subscription tokens that remove entries from
 * it. The Pasteboard owns the registry through a shared pointer. Each subscription holds only a
 * weak pointer and an id, so it can outlive the board, and resetting it then does nothing.
 * notifyChanged walks a copy of the entries and checks each id again before calling it, so
 * listeners can subscribe or unsubscribe during the walk. pasteboardItems regroups a clip's
 * representations by item index.
 */
#include "core/pasteboard/Pasteboard.h"

#include <algorithm>
#include <utility>

namespace ostrel {

namespace detail {

struct PasteboardListeners {
    struct Entry {
        quint64 id;
        std::function<void()> listener;
    };
    QList<Entry> entries;
    // Starts at 1, so id 0, held by default and moved-from subscriptions, never matches a
    // registered listener.
    quint64 nextId = 1;

    bool contains(quint64 id) const
    {
        return std::any_of(entries.cbegin(), entries.cend(), [id](const Entry &entry) { return entry.id == id; });
    }
};

} // namespace detail

PasteboardSubscription::PasteboardSubscription(PasteboardSubscription &&other) noexcept
    : m_listeners(std::move(other.m_listeners)), m_id(std::exchange(other.m_id, 0))
{
    // Leaves the source pointing at no board, so its destructor removes nothing.
    other.m_listeners.reset();
}

PasteboardSubscription &PasteboardSubscription::operator=(PasteboardSubscription &&other) noexcept
{
    if (this != &other) {
        // Unregisters this token's own listener first; without this it would stay registered with
        // no token left that could remove it.
        reset();
        m_listeners = std::move(other.m_listeners);
        other.m_listeners.reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void PasteboardSubscription::reset()
{
    if (const std::shared_ptr<detail::PasteboardListeners> listeners = m_listeners.lock()) {
        const quint64 id = m_id;
        listeners->entries.removeIf([id](const detail::PasteboardListeners::Entry &entry) { return entry.id == id; });
    }
    m_listeners.reset();
    m_id = 0;
}

bool PasteboardSubscription::isActive() const
{
    const std::shared_ptr<detail::PasteboardListeners> listeners = m_listeners.lock();
    return listeners && listeners->contains(m_id);
}

Pasteboard::Pasteboard() : m_listeners(std::make_shared<detail::PasteboardListeners>()) {}

Pasteboard::~Pasteboard() = default;

// The copy gets a fresh, empty registry, so subscriptions made on the source never fire for the
// copy.
Pasteboard::Pasteboard(const Pasteboard &) : m_listeners(std::make_shared<detail::PasteboardListeners>()) {}

Pasteboard &Pasteboard::operator=(const Pasteboard &)
{
    return *this; // the listeners stay those of this board
}

PasteboardSubscription Pasteboard::subscribe(std::function<void()> listener)
{
    // An empty function gets an inactive token and no entry, so notifyChanged never calls an empty
    // std::function.
    if (!listener)
        return {};
    const quint64 id = m_listeners->nextId++;
    m_listeners->entries.append(detail::PasteboardListeners::Entry{id, std::move(listener)});
    return PasteboardSubscription(m_listeners, id);
}

void Pasteboard::notifyChanged()
{
    // The listeners of this moment, each while it is still registered: a
    // listener may remove itself or another one, or add one (called from the
    // next change on).
    const std::shared_ptr<detail::PasteboardListeners> listeners = m_listeners;
    const QList<detail::PasteboardListeners::Entry> entries = listeners->entries;
    for (const detail::PasteboardListeners::Entry &entry : entries) {
        if (listeners->contains(entry.id))
            entry.listener();
    }
}

QList<PasteboardItem> pasteboardItems(const QList<Representation> &representations)
{
    QList<int> indices;
    for (const Representation &representation : representations) {
        if (!indices.contains(representation.item))
            indices.append(representation.item);
    }
    // Example: representations with items 2, 0, 2 give indices [0, 2]; a missing index such as 1
    // produces no empty item.
    std::sort(indices.begin(), indices.end());
    QList<PasteboardItem> items;
    items.reserve(indices.size());
    for (int index : std::as_const(indices)) {
        PasteboardItem item;
        // Scans every representation once per index. This is quadratic in their count but keeps
        // each item's flavours in their original order.
        for (const Representation &representation : representations) {
            if (representation.item == index)
                item.append(PasteboardFlavour{representation.type, representation.data});
        }
        items.append(std::move(item));
    }
    return items;
}

} // namespace ostrel
