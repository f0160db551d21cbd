/*
 * Wires the self-check mode into the application launch and runs one check mode. hooks() returns
 * three callbacks that share one State. prepare tidies the folder and installs fake key and alert
 * services into the backends, start creates the SelfCheckRun, reports the tidying problems and
 * starts the chosen mode, and exitStatus reads the verdict and destroys the run. modeFor picks the
 * mode from the arguments, artefacts names the files it writes, and runNarrow drives a narrow
 * check through named steps up to finish.
 */
#include "app/selfcheck/SelfCheckLauncher.h"

#include "app/model/ai/AIController.h"
#include "app/model/appmodel/AppModel.h"

#include "app/selfcheck/AgentCheck.h"
#include "app/selfcheck/FullRun.h"
#include "app/selfcheck/HistoryLayoutCheck.h"
#include "app/selfcheck/LiveLinkCheck.h"
#include "app/selfcheck/NavigationCheck.h"
#include "app/selfcheck/PermissionCheck.h"
#include "app/selfcheck/ScreenPipelineCheck.h"
#include "app/selfcheck/SelfCheckAlerts.h"
#include "app/selfcheck/SelfCheckFolder.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/selfcheck/VisualPreviewsCheck.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace ostrel::SelfCheckLauncher {

namespace {

const QString keepOpen = QStringLiteral("--keep-open");

void runNarrow(SelfCheckRun &run, const ModeInfo &mode, const Check &check)
{
    // The step set before each phase is what the watchdog names should the run stall inside it.
    run.step(mode.name, QStringLiteral("folder"));
    run.createDirectory(); // a failure shows as the record that cannot be written
    if (check) {
        run.step(mode.name, QStringLiteral("check"));
        const QJsonObject record = run.timed(mode.name, check);
        run.step(mode.name, QStringLiteral("record"));
        run.writeRecord(mode.recordFile, record);
        for (const QString &name : mode.snapshots)
            run.requireSnapshot(name);
    } else {
        // An empty check, such as the one Checks::of gives for the full mode, fails the record
        // file instead of writing one.
        run.fail(mode.recordFile, QStringLiteral("written"), QStringLiteral("not part of this build"));
    }
    const bool stay = mode.honoursKeepOpen && run.hasArgument(keepOpen);
    // Keep-open is honoured only for modes that allow it, and the navigation mode also shows its
    // templates before staying.
    if (stay && mode.mode == Mode::navigation)
        run.shell().showTemplates();
    run.step(mode.name, QStringLiteral("quit"));
    run.finish(stay);
}

// The pictures of the live phases, written only when their flags ask for them.
QStringList liveLinkFiles()
{
    return {LiveLinkCheck::pageSnapshotFile, LiveLinkCheck::inlineUrlFile, LiveLinkCheck::scrolledFile};
}

} // namespace

QStringList artefacts(const ModeInfo &mode)
{
    QStringList names{mode.recordFile};
    for (const QString &name : mode.snapshots)
        names.append(name + QStringLiteral(".png"));
    return names + mode.otherFiles;
}

const QList<ModeInfo> &narrowModes()
{
    // Built once on first use; only the visual mode sets its own time limit here, and the others
    // leave the limit at ModeInfo's default.
    static const QList<ModeInfo> modes{
        {Mode::history,
         QStringLiteral("--history-smoke-only"),
         HistoryLayoutCheck::recordFile,
         QStringLiteral("history"),
         true,
         HistoryLayoutCheck::snapshots(),
         {HistoryLayoutCheck::imageFixture}},
        {Mode::agent,
         QStringLiteral("--agent-smoke-only"),
         AgentCheck::recordFile,
         QStringLiteral("agent"),
         false,
         {},
         {}},
        {Mode::navigation,
         QStringLiteral("--navigation-smoke-only"),
         NavigationCheck::recordFile,
         QStringLiteral("navigation"),
         true,
         NavigationCheck::snapshots(),
         {}},
        {Mode::permissions,
         QStringLiteral("--permissions-smoke-only"),
         PermissionCheck::recordFile,
         QStringLiteral("permissions"),
         false,
         {PermissionCheck::blockedSnapshot, PermissionCheck::connectedSnapshot},
         {}},
        {Mode::visual, QStringLiteral("--visual-smoke-only"), VisualPreviewsCheck::recordFile, QStringLiteral("visual"),
         true, VisualPreviewsCheck::snapshots(), liveLinkFiles(), std::chrono::seconds(35)},
    };
    return modes;
}

ModeInfo modeFor(const QStringList &arguments)
{
    for (const ModeInfo &mode : narrowModes()) {
        // The first flag in narrowModes order wins, so arguments naming both the history and
        // visual flags run the history mode.
        if (arguments.contains(mode.flag))
            return mode;
    }
    // Without a narrow flag the full run is chosen, with every snapshot, the live-link and screen
    // pipeline files, and a 65 second limit.
    return {Mode::full,
            QString(),
            FullRun::recordFile,
            QStringLiteral("full"),
            true,
            FullRun::allSnapshots(),
            liveLinkFiles() + QStringList{ScreenPipelineCheck::selectionFile, ScreenPipelineCheck::imageFile},
            std::chrono::seconds(65)};
}

const Check &Checks::of(Mode mode) const
{
    switch (mode) {
    case Mode::history: return history;
    case Mode::agent: return agent;
    case Mode::navigation: return navigation;
    case Mode::permissions: return permissions;
    case Mode::visual: return visual;
    // Full has no narrow check; start calls checks.full instead.
    case Mode::full: break;
    }
    static const Check none;
    return none;
}

Checks builtChecks()
{
    Checks checks;
    checks.history = [](SelfCheckRun &run) { return HistoryLayoutCheck::verify(run); };
    checks.agent = [](SelfCheckRun &run) { return AgentCheck::verify(run); };
    checks.navigation = [](SelfCheckRun &run) { return NavigationCheck::verify(run); };
    checks.permissions = [](SelfCheckRun &run) { return PermissionCheck::verify(run); };
    checks.visual = [](SelfCheckRun &run) { return VisualPreviewsCheck::verify(run); };
    checks.full = FullRun::runSmoke;
    return checks;
}

void start(SelfCheckRun &run, const ModeInfo &mode, const Checks &checks)
{
    DiagnosticLog::record(QStringLiteral("selfcheck.start"),
                          {{QStringLiteral("mode"), mode.name}, {QStringLiteral("directory"), run.directory()}});
    if (mode.mode == Mode::full) {
        // checks.full is called directly within start, not after a turn of the event loop as the
        // narrow modes are.
        run.startWatchdog(mode.limit);
        if (checks.full)
            checks.full(run);
        return;
    }
    run.startWatchdog(mode.limit);
    // After the launch: the event loop runs the check as its first task.
    QPointer<SelfCheckRun> target(&run);
    // The check is captured by copy because the Checks from builtChecks() is a temporary that dies
    // when start returns; the QPointer skips the check if the run was destroyed before the timer
    // fired.
    QTimer::singleShot(0, &run, [target, mode, check = checks.of(mode.mode)] {
        if (target)
            runNarrow(*target, mode, check);
    });
}

SelfCheckCounters counters(AppDelegate &shell, std::shared_ptr<FakeKeySynthesizer> keys)
{
    SelfCheckCounters counters;
    // The synthesizer is the one prepare installed as the key service, so this counts the pastes
    // the checks caused; no synthesizer counts 0.
    counters.pastes = [keys = std::move(keys)] { return keys ? int(keys->pastes.size()) : 0; };
    // The AI feature's refusing client and launcher count what they were asked.
    const auto aiCalls
        = [&shell] { return shell.model() ? shell.model()->ai().backendCalls() : std::optional<AIBackendCalls>{}; };
    // aiCalls captures shell by reference, so these counters must not be called after the shell is
    // gone; no model or no backend calls reads as 0.
    counters.aiRequests = [aiCalls] { return aiCalls() ? aiCalls()->client : 0; };
    counters.launches = [aiCalls] { return aiCalls() ? aiCalls()->launches : 0; };
    return counters;
}

void tidyingProblems(SelfCheckRun &run, const QString &vaultProblem,
                     const QList<std::pair<QString, QString>> &staleFiles)
{
    // The store's failures follow from this: said once, beside them.
    if (!vaultProblem.isEmpty())
        run.explain(SelfCheckRun::storeSubject, vaultProblem);
    run.staleFiles(staleFiles);
}

SelfCheckHooks hooks()
{
    struct State {
        std::shared_ptr<FakeKeySynthesizer> keys;
        std::unique_ptr<SelfCheckRun> run;
        // What the tidying before the run could not do.
        QString vaultProblem;
        QList<std::pair<QString, QString>> staleFiles;
    };
    auto state = std::make_shared<State>();
    SelfCheckHooks hooks;
    hooks.prepare = [state](const LaunchArguments &arguments, AppDelegate::Backends &backends) {
        // The self-check directory must be set whenever these hooks are used, since it is
        // dereferenced unchecked here and in start.
        const QString directory = *arguments.selfCheckDirectory;
        DiagnosticLog::setDirectory(directory + QStringLiteral("/diagnostics"));
        // Nothing is typed into another application, and nothing waits for a person.
        state->keys = std::make_shared<FakeKeySynthesizer>();
        backends.services.keys = state->keys;
        backends.services.alerts = std::make_shared<SelfCheckAlerts>();
        // The same verdicts on a second run into the same folder.
        const ModeInfo mode = modeFor(arguments.arguments);
        state->vaultProblem = SelfCheckFolder::resetVault(directory);
        // modeFor is called again in start with the same arguments, so both choose the same mode.
        state->staleFiles = SelfCheckFolder::removeArtefacts(directory, artefacts(mode));
    };
    hooks.start = [state](AppDelegate &shell, const LaunchArguments &arguments) {
        // This relies on prepare having run first, because the paste counter reads the synthesizer
        // that prepare stored.
        state->run = std::make_unique<SelfCheckRun>(shell, *arguments.selfCheckDirectory, arguments.arguments,
                                                    counters(shell, state->keys));
        tidyingProblems(*state->run, state->vaultProblem, state->staleFiles);
        start(*state->run, modeFor(arguments.arguments), builtChecks());
    };
    hooks.exitStatus = [state] {
        // Without a run, as when start never ran, the status is 1.
        const int status = state->run ? state->run->exitStatus() : 1;
        state->run.reset(); // before the shell it drives goes
        return status;
    };
    return hooks;
}

} // namespace ostrel::SelfCheckLauncher
