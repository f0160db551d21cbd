#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"
#include "core/capture/CaptureCommitGate.h"
#include "core/clip/Clip.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ostrel {

class AppModel;
class SelfCheckRun;

// The agent and capture check ("--agent-smoke-only", "agent-result.json"):
// local agents reach templates, and only templates, through the real socket
// and protocol; a capture result commits only while its ticket is current,
// exactly once, never after the pasteboard changed or the history was cleared.
namespace AgentCheck {

inline const QString recordFile = QStringLiteral("agent-result.json");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});

// How the check reaches the agent and the capture commit. The defaults are
// the real paths; tests replace one at a time with a faulty variant to prove
// that the key watching it turns false.
struct Paths {
    // One request through the agent socket in `directory`, sent off the main
    // thread while the event loop keeps serving the server's hand-offs; an
    // empty object for no reply or a reply that is not a JSON object.
    std::function<QJsonObject(const QJsonObject &payload, const QString &directory)> request;
    // One request handed straight to the agent controller (no socket).
    std::function<QJsonObject(const QByteArray &request)> handle;
    // Hands a recognition result to the model with a ticket.
    std::function<void(const Clip &clip, const CaptureCommitGate::Ticket &ticket)> accept;
};

// The real paths for this model.
Paths realPaths(AppModel &model);
// The socket request of realPaths().
QJsonObject socketRequest(const QJsonObject &payload, const QString &directory);

// Runs the check on the run's model and returns its record (ten Booleans).
QJsonObject verify(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace AgentCheck

} // namespace ostrel
