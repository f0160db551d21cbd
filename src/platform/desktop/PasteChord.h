#pragma once

#include <QString>

namespace ostrel {

// The keys that paste in an application. Ctrl+V, except in terminal
// emulators, which read Ctrl+V as a literal character: most paste the
// CLIPBOARD with Ctrl+Shift+V, but in xterm, rxvt-unicode, Eterm and mlterm
// the paste key is Shift+Insert, which reads the PRIMARY selection (the
// highlighted text); xterm has no default key that reads the CLIPBOARD at
// all. For these the PRIMARY selection must hold what is to be pasted first.
enum class PasteChord {
    ControlV,
    ControlShiftV,
    ShiftInsertFromPrimary,
};

// The chord for a window from the two parts of its WM_CLASS (instance and
// class name; either may be empty), compared without regard to case. The
// class name, which names the program, decides when the table knows it; the
// instance name (often the command's name, which the user can change) only
// when it does not.
PasteChord pasteChordForWindowClass(const QString &instanceName, const QString &className);

} // namespace ostrel
