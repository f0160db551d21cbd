#pragma once

#include "platform/desktop/Workspace.h"

#include <QList>

namespace ostrel {

// A scripted workspace for tests: the test sets the answers and reads what was
// asked; emit the signals directly to simulate the desktop.
class FakeWorkspace : public Workspace {
    Q_OBJECT
public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmost;
    quint32 modifiers = 0;
    // Processes that have ended (isRunning() is false for them).
    QList<qint64> terminatedPids;
    // When true, activate() also makes the application frontmost.
    bool activationBringsToFront = true;
    bool activationSucceeds = true;
    QList<RunningApplication> activations;

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    bool activate(const RunningApplication &application) override;
    bool isRunning(const RunningApplication &application) override { return !terminatedPids.contains(application.pid); }
    quint32 modifierFlags() override { return modifiers; }
};

} // namespace ostrel
