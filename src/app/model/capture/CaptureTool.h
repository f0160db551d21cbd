#pragma once

#include <QString>
#include <QStringList>

namespace ostrel {

// The program that lets the user select an area or pick a colour on the screen:
// the application's own executable in its private overlay modes, or a stand-in
// in tests. The selection runs as `program selectionArguments <folder>` and
// writes "selection.png" into the folder; the colour pick runs as
// `program colorArguments` and prints "#RRGGBB" on its standard output. Both
// end with status 0 and nothing on standard error when the user cancels.
struct CaptureTool {
    QString program;
    QStringList selectionArguments;
    QStringList colorArguments;

    // The executable's own overlay modes ("--capture-selection", "--capture-color").
    static CaptureTool ownOverlay(const QString &executable);
};

} // namespace ostrel
