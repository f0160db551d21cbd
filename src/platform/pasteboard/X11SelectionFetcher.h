#pragma once

#include "core/common/Error.h"
#include "platform/pasteboard/PasteboardSnapshot.h"

#include <chrono>

struct xcb_connection_t;

namespace ostrel {

// Reads the CLIPBOARD selection (never PRIMARY) over a connection of its own
// to the X server, bounded in time and size, so that an owner that answers
// slowly or never cannot stall the caller longer than the timeout. Qt's own
// clipboard reader waits for the owner in a nested loop of the GUI thread (up
// to five seconds per request, not configurable), which is why the
// application never reads through QClipboard::mimeData().
//
// Blocking: use it on a worker thread, one thread per instance.
class X11SelectionFetcher {
public:
    X11SelectionFetcher();
    ~X11SelectionFetcher();
    X11SelectionFetcher(const X11SelectionFetcher &) = delete;
    X11SelectionFetcher &operator=(const X11SelectionFetcher &) = delete;

    // The current contents of the clipboard. Targets are fetched in the
    // reader's order while their total stays within `budget` bytes; a target
    // that would exceed it is listed as withheld. A concealed copy (see
    // PasteboardMimeTable::concealedByTargets and hintConceals) is recognised
    // from its target list and its password hint, which is read before any
    // other target: its snapshot holds its markers and nothing was transferred
    // but those. Fails when there is no X server, when the owner does not
    // finish within `timeout`, or when another client took the selection
    // before the fetch ended (ownerChanged: the answers may mix two copies).
    Result<PasteboardSnapshot> fetch(std::chrono::milliseconds timeout, qint64 budget);

    static const QString errorDomain; // "Ostrel.Pasteboard"
    enum ErrorCode { noDisplay = 1, timedOut = 2, connectionLost = 3, ownerChanged = 4 };

private:
    bool ensureConnection();
    void disconnect();
    // `snapshot`, when `owner` still owns the selection.
    Result<PasteboardSnapshot> settled(quint32 owner, PasteboardSnapshot snapshot);

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_clipboard = 0;
    quint32 m_targets = 0;
    quint32 m_incr = 0;
    quint32 m_property = 0;
};

} // namespace ostrel
