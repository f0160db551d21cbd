/*
 * Runs the AI and colour self-check on a live shell and model, writing each verdict into a
 * CheckRecord under the keys of Keys. The hot-key probes go through Paths::offer and the AI job
 * through Paths::run, so tests can swap either path. Order matters: the colour binding is
 * registered, then offered again for another action to see it refused, then removed. The AI-window
 * probes run only when showAI() produced a window. falseWhereMissing() then marks any skipped keys
 * false, and the AI request counter, read before and after, shows whether any request was handed
 * out.
 */
#include "app/selfcheck/AIAndColorCheck.h"

#include "app/model/ai/AIJob.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/SelfCheckKeys.h"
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

struct Keys : RecordKeys {
    Key colorShortcutRegistered{this, "colorShortcutRegistered"};
    Key duplicateShortcutRejected{this, "duplicateShortcutRejected"};
    Key colorShortcutRoundTrip{this, "colorShortcutRoundTrip"};
    Key noAutomaticAIRequest{this, "noAutomaticAIRequest"};
    Key missingKeyHandled{this, "missingKeyHandled"};
    Key fixtureResultCopied{this, "fixtureResultCopied"};
    Key fixtureResultSaved{this, "fixtureResultSaved"};
    // This is the one key expected false. It turns true when the request counter moved during the
    // check.
    Key liveAPIRequestPerformed{this, "liveAPIRequestPerformed", Expectation::Kind::isFalse};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// The preferences through their JSON form and back hold the colour binding.
bool roundTrips(const Preferences &preferences)
{
    const Result<Preferences> decoded = Preferences::decode(preferences.encoded());
    if (!decoded)
        return false;
    const auto found = decoded->shortcuts.constFind(colorAction);
    // The decoded colour entry must match fixed key, modifier and display values. A missing entry
    // or any difference fails the probe.
    return found != decoded->shortcuts.constEnd() && found->key == 8 && found->modifiers == 6144
        && found->display == QStringLiteral("⌃⌥C");
}

} // namespace

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

const QStringList &snapshots()
{
    static const QStringList names{QStringLiteral("color-shortcut"), QStringLiteral("ai-settings"),
                                   QStringLiteral("ai-result-minimum")};
    return names;
}

Paths realPaths(AppDelegate &shell)
{
    Paths paths;
    // The lambda keeps a reference to shell, so the returned Paths must not outlive it.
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
    const Keys &k = keys();
    CheckRecord record(run, recordKey, k);
    const int requestsBefore = SelfCheckCounters::read(run.counters().aiRequests);

    record.probe(k.colorShortcutRegistered, [&] {
        const std::optional<QString> refused = paths.offer(colorAction, colorBinding);
        // Why the hot key was refused is what a person needs to read next to the verdict.
        if (refused)
            run.inform(recordKey + QLatin1Char('.') + k.colorShortcutRegistered.name(), *refused);
        return !refused.has_value();
    });
    // Offering the same binding for another action must be refused, and a refusal message is how
    // that shows.
    record.probe(k.duplicateShortcutRejected,
                 [&] { return paths.offer(QStringLiteral("ocr"), colorBinding).has_value(); });
    // This unregisters the colour hot key after the two probes. Its result is not checked.
    paths.offer(colorAction, std::nullopt);

    record.probe(k.colorShortcutRoundTrip, [&] {
        // The binding is written straight into the preferences, not through the shortcut manager,
        // so this probe tests only the encode and decode path.
        SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.shortcuts.insert(colorAction, colorBinding); });
        return roundTrips(model.preferences());
    });
    // This leaves the colour mode on mono for the settings snapshots that follow.
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.colorMode = Preferences::ColorMode::mono; });

    record.step(QStringLiteral("settings"));
    shell.showSettings();
    model.setRequestedPage(SettingsPage::shortcuts);
    // The wait gives the settings window time to switch page and repaint before the snapshot.
    SelfCheckRun::wait(400);
    run.snapshot(QStringLiteral("color-shortcut"), shell.settingsWindow());
    model.setRequestedPage(SettingsPage::ai);
    SelfCheckRun::wait(400);
    run.snapshot(QStringLiteral("ai-settings"), shell.settingsWindow());

    record.step(QStringLiteral("window"));
    shell.showAI(Clip::fromText(inputText, QStringLiteral("取得元不明")));
    const auto &windows = shell.aiWindows()->windows();
    // The last window is taken as the one just opened. With none, every window probe is skipped.
    AIWindowController *window = windows.isEmpty() ? nullptr : windows.last().get();
    if (window) {
        AIJob &job = window->job();
        // Opening the window alone must leave the job idle with no output.
        record.put(k.noAutomaticAIRequest, !job.busy() && job.output().isEmpty());

        record.probe(k.missingKeyHandled, [&] {
            paths.run(job);
            SelfCheckRun::wait(100);
            // Running the job must stop within the 100 ms wait, with no output and exactly the
            // missing-key message.
            return !job.busy() && job.output().isEmpty() && job.error() == AITexts::missingKey;
        });

        record.step(QStringLiteral("result"));
        // The missing-key error is cleared so the snapshot shows the fixture result alone.
        job.setError(std::nullopt);
        job.setOutput(fixtureResult);
        // The window is resized to the controller's minimum size so the snapshot shows the result
        // in its tightest layout.
        if (QWidget *shown = window->window())
            shown->resize(AIWindowController::minimumSize);
        SelfCheckRun::wait(400);
        run.snapshot(QStringLiteral("ai-result-minimum"), window->window());

        record.probe(k.fixtureResultCopied, [&] {
            const bool copied = model.copy(job.resultClip(), {});
            return copied && SelfCheckProbe::pasteboardString(model) == job.output();
        });
        record.probe(k.fixtureResultSaved, [&] {
            // The result is saved as a manual entry. The probe then looks for a clip with the same
            // text whose source contains the AI marker.
            const bool added = model.history().addHistory(job.resultClip(), true);
            const QList<Clip> &clips = model.clips();
            const QString output = job.output();
            return added && std::any_of(clips.cbegin(), clips.cend(), [&output](const Clip &clip) {
                       return clip.text.toString() == output && clip.source.contains(QStringLiteral("AI生成"));
                   });
        });

        record.step(QStringLiteral("close"));
        if (QWidget *shown = window->window())
            shown->close();
    }
    model.clearNotice();
    // Keys never put because no window opened are written as false, so the record holds every key.
    record.falseWhereMissing(
        {&k.noAutomaticAIRequest, &k.missingKeyHandled, &k.fixtureResultCopied, &k.fixtureResultSaved});
    // Measured, not assumed: the refusing client of the self-check mode counts every request it was handed.
    record.put(k.liveAPIRequestPerformed, SelfCheckCounters::read(run.counters().aiRequests) != requestsBefore);
    return record.record();
}

} // namespace ostrel::AIAndColorCheck
