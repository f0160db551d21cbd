/*
 * Guards a capture's commit with a ticket. begin replaces any pending ticket with a fresh UUID and
 * the pasteboard count. consume succeeds only once, for that ticket, and only while the count is
 * unchanged.
 */
#include "core/capture/CaptureCommitGate.h"

namespace ostrel {

CaptureCommitGate::Ticket CaptureCommitGate::begin(qint64 changeCount)
{
    pending = Ticket{QUuid::createUuid(), changeCount};
    return *pending;
}

bool CaptureCommitGate::isCurrent(const Ticket &ticket) const { return pending && *pending == ticket; }

bool CaptureCommitGate::canCommit(const Ticket &ticket, qint64 changeCount) const
{
    return isCurrent(ticket) && ticket.changeCount == changeCount;
}

bool CaptureCommitGate::consume(const Ticket &ticket, qint64 changeCount)
{
    if (!canCommit(ticket, changeCount))
        return false;
    pending.reset();
    return true;
}

} // namespace ostrel
