#include "app/selfcheck/AIAndColorCheck.h"

#include "app/model/ai/AIJob.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AIWindows.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/shortcuts/ShortcutManager.h"
#include "app/views/ai/AIWindowController.h"
#include "core/ai/AITexts.h"

#include <QWidget>

#include <algorithm>

namespace ostrel::AIAndColorCheck {

namespace {

const QString colorAction = QStringLiteral("color");

// The preferences through their JSON form and back hold the colour binding.
bool roundTrips(const Preferences &preferences)
{
    const Result<Preferences> decoded = Preferences::decode(preferences.encoded());
    if (!decoded)
        return false;
    const auto found = decoded->shortcuts.constFind(colorAction);
    return found != decoded->shortcuts.constEnd() && found->key == 8 && found->modifiers == 6144
        && found->display == QStringLiteral("⌃⌥C");
}

} // namespace

QList<Expectation> expectations(const QStringList &)
{
    using Kind = Expectation::Kind;
    QList<Expectation> table;
    for (const char *key : {"colorShortcutRegistered", "duplicateShortcutRejected", "colorShortcutRoundTrip",
                            "noAutomaticAIRequest", "missingKeyHandled", "fixtureResultCopied", "fixtureResultSaved"})
        table.append({QString::fromLatin1(key), Kind::isTrue});
    table.append({QStringLiteral("liveAPIRequestPerformed"), Kind::isFalse});
    return table;
}

const QStringList &snapshots()
{
    static const QStringList names{QStringLiteral("color-shortcut"), QStringLiteral("ai-settings"),
                                   QStringLiteral("ai-result-minimum")};
    return names;
}

Paths realPaths(AppDelegate &shell)
{
    Paths paths;
    paths.offer = [&shell](const QString &action, const std::optional<KeyBinding> &binding) {
        return shell.shortcuts().registerBinding(action, binding);
    };
    paths.run = [](AIJob &job) { job.run(); };
    return paths;
}

QJsonObject verify(SelfCheckRun &run) { return verify(run, realPaths(run.shell())); }

QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    const auto step = [&run](const char *name) { run.step(recordKey, QString::fromLatin1(name)); };
    const int requestsBefore = SelfCheckCounters::read(run.counters().aiRequests);
    QJsonObject record;

    step("colorShortcutRegistered");
    const std::optional<QString> refused = paths.offer(colorAction, colorBinding);
    record.insert(QStringLiteral("colorShortcutRegistered"), !refused.has_value());
    // Why the hot key was refused is what a person needs to read next to the verdict.
    if (refused)
        run.inform(recordKey + QStringLiteral(".colorShortcutRegistered"), *refused);
    step("duplicateShortcutRejected");
    record.insert(QStringLiteral("duplicateShortcutRejected"),
                  paths.offer(QStringLiteral("ocr"), colorBinding).has_value());
    paths.offer(colorAction, std::nullopt);

    step("colorShortcutRoundTrip");
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.shortcuts.insert(colorAction, colorBinding); });
    record.insert(QStringLiteral("colorShortcutRoundTrip"), roundTrips(model.preferences()));
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.colorMode = Preferences::ColorMode::mono; });

    step("settings");
    shell.showSettings();
    model.setRequestedPage(SettingsPage::shortcuts);
    SelfCheckRun::wait(400);
    run.snapshot(QStringLiteral("color-shortcut"), shell.settingsWindow());
    model.setRequestedPage(SettingsPage::ai);
    SelfCheckRun::wait(400);
    run.snapshot(QStringLiteral("ai-settings"), shell.settingsWindow());

    step("window");
    shell.showAI(Clip::fromText(inputText, QStringLiteral("取得元不明")));
    const auto &windows = shell.aiWindows()->windows();
    AIWindowController *window = windows.isEmpty() ? nullptr : windows.last().get();
    if (window) {
        AIJob &job = window->job();
        record.insert(QStringLiteral("noAutomaticAIRequest"), !job.busy() && job.output().isEmpty());

        step("missingKeyHandled");
        paths.run(job);
        SelfCheckRun::wait(100);
        record.insert(QStringLiteral("missingKeyHandled"),
                      !job.busy() && job.output().isEmpty() && job.error() == AITexts::missingKey);

        step("result");
        job.setError(std::nullopt);
        job.setOutput(fixtureResult);
        if (QWidget *shown = window->window())
            shown->resize(AIWindowController::minimumSize);
        SelfCheckRun::wait(400);
        run.snapshot(QStringLiteral("ai-result-minimum"), window->window());

        step("fixtureResultCopied");
        const bool copied = model.copy(job.resultClip(), {});
        record.insert(QStringLiteral("fixtureResultCopied"),
                      copied && SelfCheckProbe::pasteboardString(model) == job.output());
        step("fixtureResultSaved");
        const bool added = model.history().addHistory(job.resultClip(), true);
        const QList<Clip> &clips = model.clips();
        const QString output = job.output();
        record.insert(QStringLiteral("fixtureResultSaved"),
                      added && std::any_of(clips.cbegin(), clips.cend(), [&output](const Clip &clip) {
                          return clip.text.toString() == output && clip.source.contains(QStringLiteral("AI生成"));
                      }));

        step("close");
        if (QWidget *shown = window->window())
            shown->close();
    }
    model.clearNotice();
    for (const char *key : {"noAutomaticAIRequest", "missingKeyHandled", "fixtureResultCopied", "fixtureResultSaved"}) {
        if (!record.contains(QString::fromLatin1(key)))
            record.insert(QString::fromLatin1(key), false);
    }
    // Measured, not assumed: the refusing client of the self-check mode counts every request it was handed.
    record.insert(QStringLiteral("liveAPIRequestPerformed"),
                  SelfCheckCounters::read(run.counters().aiRequests) != requestsBefore);
    return record;
}

} // namespace ostrel::AIAndColorCheck
