#pragma once

#include <QString>

namespace ostrel {

// Where the application keeps its per-user files.
namespace AppPaths {

// The application folder: "Ostrel" inside the user's data folder
// ($XDG_DATA_HOME/Ostrel, by default ~/.local/share/Ostrel). Not created here.
QString applicationDirectory();

// The folder for per-user runtime files (sockets, locks, capture folders):
// $XDG_RUNTIME_DIR when it is set to an absolute path that is a real directory
// (not a symbolic link) owned by the current user with mode 0700, otherwise "/tmp".
// Callers that use "/tmp" make their own owner-only subfolder and check it.
QString runtimeDirectory();

// The rule behind runtimeDirectory(), for a given candidate path.
bool isSafeRuntimeDirectory(const QString &path);

} // namespace AppPaths

} // namespace ostrel
