#pragma once

#include "core/clip/Clip.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// One flavour of a pasteboard item: a type identifier (the stored form, e.g.
// "public.utf8-plain-text") and its bytes.
struct PasteboardFlavour {
    QString type;
    QByteArray data;

    friend bool operator==(const PasteboardFlavour &, const PasteboardFlavour &) = default;
};

// One pasteboard item: its flavours in order.
using PasteboardItem = QList<PasteboardFlavour>;

// The string every item the application writes carries under
// PasteboardType::marker.
inline const QByteArray pasteboardMarkerValue = QByteArrayLiteral("1");

// The items a clip's representations make when written back: one item per
// distinct `item` index, in ascending index order; within an item the
// representations keep their order.
QList<PasteboardItem> pasteboardItems(const QList<Representation> &representations);

namespace detail {
struct PasteboardListeners;
}

// Keeps a listener of Pasteboard::subscribe() registered: destroying or
// resetting it removes the listener. It may outlive its pasteboard.
class PasteboardSubscription {
public:
    PasteboardSubscription() = default;
    ~PasteboardSubscription() { reset(); }
    PasteboardSubscription(PasteboardSubscription &&other) noexcept;
    PasteboardSubscription &operator=(PasteboardSubscription &&other) noexcept;
    PasteboardSubscription(const PasteboardSubscription &) = delete;
    PasteboardSubscription &operator=(const PasteboardSubscription &) = delete;

    void reset();
    // True while the listener is registered with a pasteboard that still exists.
    bool isActive() const;

private:
    friend class Pasteboard;
    PasteboardSubscription(std::weak_ptr<detail::PasteboardListeners> listeners, quint64 id)
        : m_listeners(std::move(listeners)), m_id(id)
    {}

    std::weak_ptr<detail::PasteboardListeners> m_listeners;
    quint64 m_id = 0;
};

// The application's view of a clipboard. Everything is called on the main
// thread and answers at once: a backend whose desktop clipboard is slow to
// answer keeps a snapshot fetched in the background and exposes it here.
class Pasteboard {
public:
    Pasteboard();
    virtual ~Pasteboard();
    // A copy has listeners of its own (none at first).
    Pasteboard(const Pasteboard &other);
    Pasteboard &operator=(const Pasteboard &other);

    // Grows by at least one whenever the contents change (another application
    // copied, or write() below). Never negative, so -1 can stand for "unknown".
    virtual qint64 changeCount() const = 0;

    // The type list of the whole board (may hold marker types that no item
    // lists).
    virtual QStringList types() const = 0;

    virtual int itemCount() const = 0;
    virtual QStringList itemTypes(int item) const = 0;

    // The bytes of one flavour; absent when the item has no data for it.
    virtual std::optional<QByteArray> data(int item, const QString &type) const = 0;

    // True when the backend listed this flavour but did not fetch its bytes
    // because the copy exceeds its size budget: whoever needs the flavour must
    // treat the copy as too large.
    virtual bool isWithheld(int item, const QString &type) const
    {
        Q_UNUSED(item);
        Q_UNUSED(type);
        return false;
    }

    // Replaces the contents with `items`, each of which also gets "1" under
    // PasteboardType::marker, in one step; the change count grows by exactly
    // one before this returns. False when there is nothing to write or the
    // desktop refused the write.
    virtual bool write(const QList<PasteboardItem> &items) = 0;

    // Calls `listener` each time the change count grows because another
    // application copied (never for write(): its caller knows), on the main
    // thread, right after the count grew and before the contents can change
    // again: a listener that reads the board within the call sees every such
    // change, however quickly they follow each other. The listener stays
    // registered while the returned subscription lives. A listener may
    // subscribe or unsubscribe listeners, but must not change the board.
    [[nodiscard]] PasteboardSubscription subscribe(std::function<void()> listener);

protected:
    // For backends: tells every listener that another application's copy made
    // the change count grow (see subscribe()).
    void notifyChanged();

private:
    std::shared_ptr<detail::PasteboardListeners> m_listeners;
};

} // namespace ostrel
