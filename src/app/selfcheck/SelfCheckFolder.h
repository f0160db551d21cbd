#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace ostrel {

// Tidies the self-check folder before a run, so that a second run into the same
// folder gives the same verdicts as the first.
namespace SelfCheckFolder {

// Removes the throw-away store files of "<directory>/vault" (the store of the
// previous run, sealed with a key that died with it) once the folder and the
// files passed the private-storage checks; links are removed, never followed.
// Logs what it did ("selfcheck.vault.reset"). Empty when done; otherwise why
// the checks refused the folder (nothing is removed then) or which files
// could not be removed.
QString resetVault(const QString &directory);

// Removes the given files (snapshots and records of the mode about to run)
// from the folder: a stale picture must not pass for one this run wrote.
// A link is removed itself; folders are left alone. Returns the names that
// are still there, each with the cause.
QList<std::pair<QString, QString>> removeArtefacts(const QString &directory, const QStringList &names);

// Removes the per-run agent socket folder of the self-check mode once its
// server stopped: its lock file, then the folder (only when nothing else is
// left in it). Links are removed, never followed.
void removeSocketFolder(const QString &directory);

} // namespace SelfCheckFolder

} // namespace ostrel
