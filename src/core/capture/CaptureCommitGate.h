#pragma once

#include <QUuid>

#include <optional>

namespace ostrel {

// The rule that a capture result is committed only while its capture is still the
// pending one and the pasteboard has not changed since it began. The application
// model owns one gate, so at most one capture is pending.
struct CaptureCommitGate {
    struct Ticket {
        QUuid id;
        qint64 changeCount = 0; // the pasteboard's change count when the capture began

        friend bool operator==(const Ticket &, const Ticket &) = default;
    };

    std::optional<Ticket> pending;

    // A new ticket for a capture starting now; any earlier pending ticket goes stale.
    Ticket begin(qint64 changeCount);
    // True while the ticket is the pending one.
    bool isCurrent(const Ticket &ticket) const;
    // isCurrent, and the pasteboard still at the ticket's change count.
    bool canCommit(const Ticket &ticket, qint64 changeCount) const;
    // canCommit; when true, clears the pending ticket so it commits once.
    bool consume(const Ticket &ticket, qint64 changeCount);
    void cancel() { pending.reset(); }
};

} // namespace ostrel
