#pragma once

#include "platform/desktop/KeySynthesizer.h"

#include <QList>

namespace ostrel {

// Records the pastes and the paste keys prepared; answers with `succeeds`.
class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool succeeds = true;
    QList<RunningApplication> pastes;
    QList<PasteChord> preparedKeys;

    bool sendPaste(const RunningApplication &target) override
    {
        pastes.append(target);
        return succeeds;
    }
    PasteChord pasteChord(const RunningApplication &target) override
    {
        return pasteChordForWindowClass(QString(), target.identifier);
    }
    bool preparePasteKey(PasteChord chord) override
    {
        preparedKeys.append(chord);
        return succeeds;
    }
};

} // namespace ostrel
