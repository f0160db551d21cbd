#pragma once

#include "platform/desktop/KeySynthesizer.h"

#include <QList>

namespace ostrel {

// Records the paste chords asked for; answers with `succeeds`.
class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool succeeds = true;
    QList<RunningApplication> pastes;

    bool sendPaste(const RunningApplication &target) override
    {
        pastes.append(target);
        return succeeds;
    }
    PasteChord pasteChord(const RunningApplication &target) override
    {
        return pasteChordForWindowClass(QString(), target.identifier);
    }
};

} // namespace ostrel
