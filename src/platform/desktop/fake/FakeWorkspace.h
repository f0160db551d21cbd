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
    // The windows of the desktop that activateWindow() can bring to the front
    // (`frontmost` and its window count too); an unknown window exists unless closed.
    QList<RunningApplication> windows;
    QList<quint64> closedWindows;
    QList<quint64> windowActivations;
    // Where typed keys go (for every window): the look at the focus finds it
    // in the window unless they go elsewhere. The looks at the focus, and the
    // chords the full checks (keyboardInput) asked about.
    KeyboardInput keyboard = KeyboardInput::reachesWindow;
    int focusLooks = 0;
    QList<PasteChord> keyboardChords;

    // Where the input focus is: with the application in front unless set.
    std::optional<std::optional<RunningApplication>> focus;
    int focusedLooks = 0;

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    std::optional<RunningApplication> focusedApplication() override
    {
        ++focusedLooks;
        return focus ? *focus : frontmost;
    }
    bool activate(const RunningApplication &application) override;
    bool isRunning(const RunningApplication &application) override { return !terminatedPids.contains(application.pid); }
    bool windowExists(quint64 window) override { return window != 0 && !closedWindows.contains(window); }
    bool activateWindow(quint64 window) override;
    quint32 modifierFlags() override { return modifiers; }
    bool holdsKeyboardFocus(quint64) override
    {
        ++focusLooks;
        return keyboard != KeyboardInput::focusElsewhere;
    }
    KeyboardInput keyboardInput(quint64, PasteChord chord) override
    {
        keyboardChords.append(chord);
        return keyboard;
    }
};

} // namespace ostrel
