#pragma once

#include "platform/desktop/KeySynthesizer.h"

#include <QList>

namespace ostrel {

// Records the pastes, the paste keys prepared and the keys typed again;
// answers with `succeeds`.
class FakeKeySynthesizer : public KeySynthesizer {
public:
    bool succeeds = true;
    QList<RunningApplication> pastes;
    QList<PasteChord> preparedKeys;
    QList<TypedKey> retypedKeys;

    bool sendPaste(const RunningApplication &target) override
    {
        pastes.append(target);
        return succeeds;
    }
    PasteChord pasteChord(const RunningApplication &target) override
    {
        return pasteChordForWindowClass(QString(), target.identifier);
    }
    bool retypeKeys(const QList<TypedKey> &keys) override
    {
        retypedKeys.append(keys);
        return succeeds;
    }
    bool preparePasteKey(PasteChord chord) override
    {
        preparedKeys.append(chord);
        return succeeds;
    }
};

} // namespace ostrel
