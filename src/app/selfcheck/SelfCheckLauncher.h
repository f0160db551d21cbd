#pragma once

#include "app/shell/application/Application.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel {

class FakeKeySynthesizer;
class SelfCheckRun;
struct SelfCheckCounters;

// Chooses and starts the self-check run once the shell launched in the
// self-check mode: one narrow check, or the full run.
namespace SelfCheckLauncher {

enum class Mode { full, history, agent, navigation, permissions, visual };

struct ModeInfo {
    Mode mode = Mode::full;
    QString flag; // "--agent-smoke-only"...; empty for the full run
    QString recordFile; // "agent-result.json"...
    QString name; // the check's name in the watchdog's line
    bool honoursKeepOpen = false;
    // The snapshots the mode writes (and must leave), without ".png".
    QStringList snapshots;
    // The other files it may write (pictures of the phases a flag asks for,
    // fixtures), whole names.
    QStringList otherFiles;
    // The watchdog's limit for the whole run: about three times what the run
    // takes on two cores, and never under half a minute (a launch on a busy
    // machine).
    std::chrono::seconds limit{30};
};

// Everything the mode may leave in its folder: its record, its snapshots and
// its other files (what a new run of the mode removes first).
QStringList artefacts(const ModeInfo &mode);

// The narrow flags in their order of precedence: the first one present
// anywhere on the command line wins, whatever its position.
const QList<ModeInfo> &narrowModes();
// The mode the arguments ask for (the full run without a narrow flag).
ModeInfo modeFor(const QStringList &arguments);

// The checks of the narrow modes; an empty one is not part of this build.
using Check = std::function<QJsonObject(SelfCheckRun &)>;
struct Checks {
    Check history;
    Check agent;
    Check navigation;
    Check permissions;
    Check visual;
    // The full run (it quits on its own when done).
    std::function<void(SelfCheckRun &)> full;

    const Check &of(Mode mode) const;
};
Checks builtChecks();

// Starts the run of `mode` on `run`: a narrow check as a task of the event
// loop (so the launch finishes first), the full run's synchronous part at
// once. The narrow task creates the folder, runs the check, writes its
// record, and quits unless the mode honours "--keep-open" and it is given.
void start(SelfCheckRun &run, const ModeInfo &mode, const Checks &checks);

// What the self-check mode's fakes were asked to do: the pastes typed through
// `keys`, and the requests and launches of the AI feature's refusing backends.
SelfCheckCounters counters(AppDelegate &shell, std::shared_ptr<FakeKeySynthesizer> keys);

// Hands the run what tidying its folder before the launch could not do: why
// the throw-away store could not be reset (said beside the failures it
// causes), and the files of the mode left from an earlier run (each fails
// the run, named).
void tidyingProblems(SelfCheckRun &run, const QString &vaultProblem,
                     const QList<std::pair<QString, QString>> &staleFiles);

// The hooks the application's entry hands to the application mode.
SelfCheckHooks hooks();

} // namespace SelfCheckLauncher

} // namespace ostrel
