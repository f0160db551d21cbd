/*
 * Reads the CLIPBOARD selection over an X connection of its own, never waiting past one deadline
 * per fetch. fetch() asks the owner for its TARGETS and looks up their names. It stops at the
 * markers when the copy is concealed. Otherwise it converts each target of PasteboardMimeTable's
 * plan through one Transfer and hands the results to PasteboardMimeTable::snapshot. Each result
 * after the owner check, including the concealed snapshot, passes through settled(), which fails
 * it if the owner changed meanwhile. The connection and its atoms persist across fetches and are
 * rebuilt by ensureConnection() after an error; each fetch creates and destroys its own window.
 */
#include "platform/pasteboard/X11SelectionFetcher.h"

#include "platform/pasteboard/PasteboardMimeTable.h"

#include <QByteArrayList>
#include <QHash>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ostrel {

const QString X11SelectionFetcher::errorDomain = QStringLiteral("Ostrel.Pasteboard");

namespace {

using SteadyClock = std::chrono::steady_clock;

// Bounds on the TARGETS reply: at most 64 KiB of atoms are read, and at most 512 of them are
// looked up by name.
constexpr qsizetype maxTargetListBytes = 64 * 1024;
constexpr int maxTargets = 512;
constexpr uint32_t chunkWords = 256 * 1024; // 1 MiB per property read

// xcb replies and events are allocated with malloc and must be released with free, which
// XcbPointer does.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, FreeDeleter>;

// Never shown to the user: a failed read records nothing and says nothing.
Error fetchError(X11SelectionFetcher::ErrorCode code)
{
    return Error{X11SelectionFetcher::errorDomain, code, QString()};
}

// refused: the owner answered with no property. tooLarge: the data exceeded the limit and was
// dropped. failed: the deadline passed, the connection broke, or a property read failed.
enum class Outcome { ok, refused, tooLarge, failed };

// One selection transfer into a private window of this connection.
class Transfer {
public:
    // A fresh window for every fetch, so a late answer to an earlier fetch
    // never mixes with this one.
    Transfer(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t selection, xcb_atom_t property,
             xcb_atom_t incr, SteadyClock::time_point deadline)
        : c(connection), m_root(root), m_selection(selection), m_property(property), m_incr(incr), m_deadline(deadline)
    {
        createWindow();
    }

    ~Transfer()
    {
        xcb_destroy_window(c, m_window);
        xcb_flush(c);
    }

    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    Outcome convert(xcb_atom_t target, qint64 limit, QByteArray *out)
    {
        out->clear();
        // Clearing the property first means a value left from an earlier conversion is never taken
        // for this answer.
        xcb_delete_property(c, m_window, m_property);
        xcb_convert_selection(c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(c);
        // Only the notify for this window, selection and target ends the wait; other events that
        // arrive meanwhile are freed and lost.
        XcbPointer<xcb_generic_event_t> event = waitFor([&](xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            return notify->requestor == m_window && notify->selection == m_selection && notify->target == target;
        });
        if (!event)
            return Outcome::failed;
        if (reinterpret_cast<xcb_selection_notify_event_t *>(event.get())->property == XCB_NONE)
            return Outcome::refused;

        // Reads at most one word: enough for the property type and, through bytes_after, the
        // remaining size.
        XcbPointer<xcb_get_property_reply_t> head(xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
        if (!head)
            return Outcome::failed;
        if (head->type == m_incr)
            return incremental(head.get(), limit, out);
        if (head->type == XCB_NONE)
            return Outcome::refused;
        // For 8-bit data the total is the bytes read plus bytes_after, e.g. a 10-byte value gives
        // 4 + 6 = 10. It is checked against the limit before anything more is read.
        const qint64 size = qint64(xcb_get_property_value_length(head.get())) + head->bytes_after;
        if (size > limit) {
            // Deleting the property ends the requestor's side of the transfer, as the requestor
            // does once it is done with a property.
            xcb_delete_property(c, m_window, m_property);
            xcb_flush(c);
            return Outcome::tooLarge;
        }
        if (!readProperty(limit, out))
            return Outcome::failed;
        xcb_delete_property(c, m_window, m_property);
        xcb_flush(c);
        return Outcome::ok;
    }

private:
    void createWindow()
    {
        m_window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // An input-only 1x1 window on the root, never mapped, with property-change events selected
        // so that INCR pieces are noticed.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }

    void renewWindow()
    {
        // Later conversions use a new window, so pieces still sent for an abandoned transfer are
        // not seen by them.
        xcb_destroy_window(c, m_window);
        createWindow();
        xcb_flush(c);
    }

    template <typename Predicate>
    XcbPointer<xcb_generic_event_t> waitFor(Predicate matches)
    {
        // Queued events are drained first, then the connection's descriptor is polled. Each sleep
        // lasts the rounded-down remaining time plus 1 ms, capped at 60 s. The deadline is shared
        // by every wait of one fetch.
        const int fd = xcb_get_file_descriptor(c);
        for (;;) {
            while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
                XcbPointer<xcb_generic_event_t> event(raw);
                if (matches(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(c))
                return nullptr;
            const auto remaining
                = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - SteadyClock::now());
            if (remaining.count() <= 0)
                return nullptr;
            pollfd descriptor{fd, POLLIN, 0};
            ::poll(&descriptor, 1, int(std::min<qint64>(remaining.count() + 1, 60'000)));
        }
    }

    // Reads the whole property in pieces, at most `limit` bytes.
    bool readProperty(qint64 limit, QByteArray *out)
    {
        // `offset` counts 32-bit words, so it advances by a quarter of the bytes read. A
        // zero-length reply also stops the loop. The limit is checked before each append, so at
        // most `limit` bytes are kept.
        uint32_t offset = 0;
        for (;;) {
            XcbPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset, chunkWords),
                nullptr));
            if (!reply)
                return false;
            const int length = xcb_get_property_value_length(reply.get());
            if (out->size() + length > limit)
                return false;
            out->append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
            if (reply->bytes_after == 0 || length == 0)
                return true;
            offset += uint32_t(length) / 4;
        }
    }

    // The INCR protocol: the owner sends the data in pieces, each written to
    // the property after the previous one was deleted; an empty piece ends it.
    Outcome incremental(xcb_get_property_reply_t *head, qint64 limit, QByteArray *out)
    {
        // The INCR head's value gives the announced size. If it is over the limit, the transfer is
        // refused before it starts.
        if (xcb_get_property_value_length(head) >= 4) {
            const uint32_t announced = *static_cast<const uint32_t *>(xcb_get_property_value(head));
            if (qint64(announced) > limit) {
                // Never started: the owner waits for a deletion that never
                // comes, on a window that goes away now.
                renewWindow();
                return Outcome::tooLarge;
            }
        }
        // Deleting the INCR property asks the owner for the first piece.
        xcb_delete_property(c, m_window, m_property);
        xcb_flush(c);
        for (;;) {
            XcbPointer<xcb_generic_event_t> event = waitFor([&](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(e);
                return notify->window == m_window && notify->atom == m_property
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!event)
                return Outcome::failed;
            QByteArray piece;
            XcbPointer<xcb_get_property_reply_t> size(xcb_get_property_reply(
                c, xcb_get_property(c, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
            if (!size)
                return Outcome::failed;
            // bytes_after of a zero-length read is this piece's size; together with what is
            // already read, it is checked against the limit before the piece is read.
            if (out->size() + qint64(size->bytes_after) > limit) {
                renewWindow(); // the owner's further pieces go nowhere
                return Outcome::tooLarge;
            }
            // The piece may use only what the limit still allows, e.g. limit 100 after 60 bytes
            // leaves 40.
            if (!readProperty(limit - out->size(), &piece))
                return Outcome::failed;
            // Deleting the piece asks the owner for the next one; an empty piece ends the
            // transfer.
            xcb_delete_property(c, m_window, m_property);
            xcb_flush(c);
            if (piece.isEmpty())
                return Outcome::ok;
            out->append(piece);
        }
    }

    xcb_connection_t *c;
    xcb_window_t m_root;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_selection;
    xcb_atom_t m_property;
    xcb_atom_t m_incr;
    SteadyClock::time_point m_deadline;
};

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    XcbPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    // A missing reply yields XCB_NONE, which ensureConnection treats as failure.
    return reply ? reply->atom : XCB_NONE;
}

} // namespace

X11SelectionFetcher::X11SelectionFetcher() = default;

X11SelectionFetcher::~X11SelectionFetcher() { disconnect(); }

void X11SelectionFetcher::disconnect()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
}

bool X11SelectionFetcher::ensureConnection()
{
    // A connection without an error is reused. Otherwise it is dropped and rebuilt on the default
    // display, and any failure below leaves no connection.
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    disconnect();
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The screen number parsed from the display name picks the root window; a number past the list
    // of screens fails.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        disconnect();
        return false;
    }
    m_root = screens.data->root;
    m_clipboard = internAtom(m_connection, "CLIPBOARD");
    m_targets = internAtom(m_connection, "TARGETS");
    m_incr = internAtom(m_connection, "INCR");
    m_property = internAtom(m_connection, "OSTREL_SELECTION");
    if (!m_clipboard || !m_targets || !m_incr || !m_property) {
        disconnect();
        return false;
    }
    return true;
}

Result<PasteboardSnapshot> X11SelectionFetcher::fetch(std::chrono::milliseconds timeout, qint64 budget)
{
    if (!ensureConnection())
        return fail(fetchError(noDisplay));
    xcb_connection_t *c = m_connection;
    // One deadline for the whole fetch: every conversion shares it, so the timeout bounds the
    // fetch rather than each target.
    const SteadyClock::time_point deadline = SteadyClock::now() + timeout;

    XcbPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboard), nullptr));
    if (!owner)
        return fail(fetchError(connectionLost));
    // With no owner, the result is an empty snapshot, returned as a success and without the
    // settled() check.
    if (owner->owner == XCB_NONE)
        return PasteboardSnapshot{};

    Transfer transfer(c, m_root, m_clipboard, m_property, m_incr, deadline);
    // A failed conversion counts as a lost connection when the connection shows an error, and
    // otherwise as the deadline having passed.
    auto failure = [&]() -> Error {
        if (xcb_connection_has_error(c))
            return fetchError(connectionLost);
        return fetchError(timedOut);
    };

    QByteArray targetList;
    switch (transfer.convert(m_targets, maxTargetListBytes, &targetList)) {
    case Outcome::ok: break;
    case Outcome::refused:
    // A refused or oversized target list reads as an empty clipboard.
    case Outcome::tooLarge: return PasteboardSnapshot{};
    case Outcome::failed: return fail(failure());
    }

    // The offered targets by name.
    const int count = std::min<int>(int(targetList.size() / 4), maxTargets);
    // The list is read as 32-bit atoms, e.g. a 40-byte list gives 10, capped at maxTargets.
    const auto *atoms = reinterpret_cast<const uint32_t *>(targetList.constData());
    QList<xcb_get_atom_name_cookie_t> cookies;
    cookies.reserve(count);
    // Every name request is sent before any reply is awaited, so the lookups share one round trip
    // instead of costing one each.
    for (int i = 0; i < count; ++i)
        cookies.append(xcb_get_atom_name(c, atoms[i]));
    QByteArrayList offered;
    QHash<QByteArray, xcb_atom_t> atomOf;
    for (int i = 0; i < count; ++i) {
        XcbPointer<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, cookies.at(i), nullptr));
        // A name that cannot be fetched is skipped, and a duplicate name keeps its first atom.
        if (!name)
            continue;
        const QByteArray text(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        if (!atomOf.contains(text)) {
            offered.append(text);
            atomOf.insert(text, atoms[i]);
        }
    }

    // A concealed copy: nothing but its markers is read, so a secret never
    // passes through this process. The password hint comes first in the plan.
    if (PasteboardMimeTable::concealedByTargets(offered))
        return settled(owner->owner, PasteboardMimeTable::concealedSnapshot(offered));
    QHash<QByteArray, PasteboardMimeTable::Fetched> fetched;
    qint64 total = 0;
    for (const QByteArray &target : PasteboardMimeTable::fetchPlan(offered)) {
        const bool hint = target == PasteboardMimeTable::passwordHintTarget;
        // The hint has its own small limit and leaves the budget untouched. Every other target
        // gets what the budget still holds, e.g. a budget of 100 after 70 fetched bytes leaves 30.
        const qint64 limit = hint ? PasteboardMimeTable::hintMaxBytes : budget - total;
        QByteArray data;
        switch (transfer.convert(atomOf.value(target), limit, &data)) {
        case Outcome::ok:
            if (!hint)
                total += data.size();
            fetched.insert(target, PasteboardMimeTable::Fetched{std::move(data), false});
            break;
        // Over the limit: recorded as withheld with no data, so the snapshot lists the type
        // without bytes.
        case Outcome::tooLarge: fetched.insert(target, PasteboardMimeTable::Fetched{QByteArray(), true}); break;
        // A refused target is simply left out of `fetched`.
        case Outcome::refused: break;
        case Outcome::failed: return fail(failure());
        }
        // The hint is checked right after its own fetch, which comes first in the plan, so a
        // secret stops the fetch before any other target is read.
        if (hint) {
            const auto found = fetched.constFind(target);
            if (PasteboardMimeTable::hintConceals(
                    found == fetched.constEnd() ? std::nullopt : std::optional<PasteboardMimeTable::Fetched>(*found)))
                return settled(owner->owner, PasteboardMimeTable::concealedSnapshot(offered));
        }
    }
    return settled(owner->owner, PasteboardMimeTable::snapshot(offered, fetched));
}

Result<PasteboardSnapshot> X11SelectionFetcher::settled(quint32 owner, PasteboardSnapshot snapshot)
{
    // Every answer came from `owner` only if it still owns the selection now:
    // otherwise part of them may belong to the next copy.
    xcb_connection_t *c = m_connection;
    XcbPointer<xcb_get_selection_owner_reply_t> now(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_clipboard), nullptr));
    if (!now)
        return fail(fetchError(connectionLost));
    // A different owner now means some answers may come from the next copy, so the whole result is
    // dropped.
    if (now->owner != owner)
        return fail(fetchError(ownerChanged));
    return snapshot;
}

} // namespace ostrel
