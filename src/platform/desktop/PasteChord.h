#pragma once

#include <QString>

namespace ostrel {

// The keys that paste in an application: Ctrl+V, except in terminal emulators,
// which read Ctrl+V as a literal character and paste with Ctrl+Shift+V.
enum class PasteChord {
    ControlV,
    ControlShiftV,
};

// The chord for a window from the two parts of its WM_CLASS (instance and
// class name; either may be empty), compared without regard to case.
PasteChord pasteChordForWindowClass(const QString &instanceName, const QString &className);

} // namespace ostrel
