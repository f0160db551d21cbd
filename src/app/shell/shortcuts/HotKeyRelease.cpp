/*
 * Tracks the ids of hot keys currently down, from the center's pressed and released signals, and
 * lets callers defer work until none is held. whenReleased races a queued allReleased connection
 * against a single-shot timer; a shared callback slot lets only the first of the two run it.
 */
#include "app/shell/shortcuts/HotKeyRelease.h"

#include "platform/desktop/HotKeyCenter.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace ostrel {

HotKeyRelease::HotKeyRelease(HotKeyCenter *center, int limitMs, QObject *parent) : QObject(parent), m_limitMs(limitMs)
{
    if (!center)
        return;
    connect(center, &HotKeyCenter::pressed, this, [this](quint32 id) { m_held.insert(id); });
    connect(center, &HotKeyCenter::released, this, [this](quint32 id) {
        // remove is true only for a held id, so a stray release never emits, and the signal fires
        // on the step to an empty set.
        if (m_held.remove(id) && m_held.isEmpty())
            Q_EMIT allReleased();
    });
}

void HotKeyRelease::whenReleased(QObject *context, std::function<void()> then)
{
    if (!isHeld()) {
        QMetaObject::invokeMethod(
            context, [then = std::move(then)] { then(); }, Qt::QueuedConnection);
        return;
    }
    // Whichever comes first, the release or the limit, calls `then`; the other
    // finds it gone. A key still held at the limit no longer counts.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    auto waiter = std::make_shared<QMetaObject::Connection>();
    const auto finish = [this, pending, waiter] {
        QObject::disconnect(*waiter);
        if (!*pending)
            return;
        auto call = std::move(*pending);
        *pending = {};
        call();
    };
    *waiter = connect(this, &HotKeyRelease::allReleased, context, finish, Qt::QueuedConnection);
    // The QPointer keeps the timer from touching a HotKeyRelease destroyed before it fires; the
    // callback still runs.
    QTimer::singleShot(m_limitMs, context, [self = QPointer<HotKeyRelease>(this), finish] {
        if (self)
            self->m_held.clear();
        finish();
    });
}

} // namespace ostrel
