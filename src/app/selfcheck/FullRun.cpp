/*
 * Runs the full self-check in two phases. runSmoke() first runs synchronousPart(), which drives
 * fixtures through history, pasteboard, capture and clearing and stores each outcome in Measures.
 * It then posts runSequence() to the event loop. That phase waits, writes snapshots, applies
 * appearance changes, gathers the shell verdicts, runs the four sub-checks with their own records,
 * and writes the combined record file. A Sequence shared by both phases carries the measures and
 * the desktop clipboard watch. An artefact failure at any step ends the sequence early, but
 * finish() is still called.
 */
#include "app/selfcheck/FullRun.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/AIAndColorCheck.h"
#include "app/selfcheck/DesktopClipboardWatch.h"
#include "app/selfcheck/ScreenPipelineCheck.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/selfcheck/TemplateLayoutCheck.h"
#include "app/selfcheck/VisualPreviewsCheck.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/shortcuts/ShortcutManager.h"
#include "platform/desktop/Accessibility.h"

#include <QAbstractButton>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ostrel::FullRun {

namespace {

const QString fixtureSource = QStringLiteral("テスト");

using Kind = Expectation::Kind;

struct Keys : RecordKeys {
    Key clearPreservedTemplates{this, "clearPreservedTemplates"};
    Key clipboardKeysReserved{this, "clipboardKeysReserved"};
    Key colorCopiedAndSaved{this, "colorCopiedAndSaved"};
    Key deduplicated{this, "deduplicated"};
    Key imageCopiedAndSaved{this, "imageCopiedAndSaved"};
    Key manualSavedWhilePaused{this, "manualSavedWhilePaused"};
    Key monitoringWorked{this, "monitoringWorked"};
    Key pausedIgnored{this, "pausedIgnored"};
    Key privatePasteboardRoundTrip{this, "privatePasteboardRoundTrip"};
    Key qrCopiedAndSaved{this, "qrCopiedAndSaved"};
    Key recordingWithoutTour{this, "recordingWithoutTour"};
    Key selfCopyIgnored{this, "selfCopyIgnored"};
    Key sidebarToggleStable{this, "sidebarToggleStable"};
    Key standardPastePreserved{this, "standardPastePreserved"};
    // Expected false: true means the desktop clipboard changed or was taken over during the run.
    Key generalClipboardTouched{this, "generalClipboardTouched", Kind::isFalse};
    // Expected empty text, so any storage error message fails this key.
    Key storageError{this, "storageError", Kind::emptyText};
    // Record keys hold a whole sub-check record, judged against that check's own expectation
    // table.
    Key aiAndColor{this, AIAndColorCheck::recordKey, Kind::record, &AIAndColorCheck::expectations};
    Key layout{this, TemplateLayoutCheck::recordKey, Kind::record, &TemplateLayoutCheck::expectations};
    Key screenPipeline{this, ScreenPipelineCheck::recordKey, Kind::record, &ScreenPipelineCheck::expectations};
    Key visualPreviews{this, VisualPreviewsCheck::recordKey, Kind::record, &VisualPreviewsCheck::expectations};
    Key accessibilityGranted{this, "accessibilityGranted", Kind::informational};
    Key historyCount{this, "historyCount", Kind::informational};
    Key launched{this, "launched", Kind::informational};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

bool anyClip(const AppModel &model, ClipKind kind, ClipOrigin origin)
{
    const QList<Clip> &clips = model.clips();
    return std::any_of(clips.cbegin(), clips.cend(),
                       [&](const Clip &clip) { return clip.kind == kind && clip.origin == origin; });
}

// The three history fixtures. Adding all three gives the count of 3 that the measures in
// synchronousPart build on.
struct Fixtures {
    Clip meeting = Clip::fromText(meetingText, fixtureSource);
    Clip web = Clip::fromText(webAddress, fixtureSource);
    Clip color = Clip::fromText(QStringLiteral("#1D1D1D"), fixtureSource);

    void addTo(AppModel &model, bool manual) const
    {
        model.history().addHistory(meeting, manual);
        model.history().addHistory(web, manual);
        model.history().addHistory(color, manual);
    }
};

// The sequence's state between its steps.
struct Sequence {
    Measures measures;
    // The run owns the watch as its Qt parent; the Sequence only points to it.
    DesktopClipboardWatch *watch = nullptr;
};

// A snapshot of the sequence; false when it could not be written (the run
// then wrote the failure line and the cause).
bool snapshotStep(SelfCheckRun &run, const QString &name, QWidget *window)
{
    // Only a write failure stops the sequence; any other snapshot outcome counts as success here.
    return run.snapshot(name, window, true) != SelfCheckRun::Snapshot::writeFailed;
}

// The sequence after the launch; false when an artefact failure ended it.
bool runSequence(SelfCheckRun &run, const Sequence &sequence, QJsonObject &record)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    const auto step = [&run](const char *name) { run.step(QStringLiteral("full"), QString::fromLatin1(name)); };

    step("settle");
    // Gives the freshly launched windows two seconds to settle before anything is captured.
    SelfCheckRun::wait(2000);
    step("folder");
    // Without the output folder no artefact can be written, so the failure is reported and the
    // sequence ends.
    if (!run.createDirectory()) {
        run.artifactFailure(run.directory(), run.directoryProblem(), true);
        return false;
    }
    step("snapshots");
    // The conditions short-circuit: the first failed snapshot ends the sequence and the later ones
    // are not attempted.
    if (!snapshotStep(run, QStringLiteral("history"), shell.palette()->panel())
        || !snapshotStep(run, QStringLiteral("preview"), shell.menus()->previewPanel())
        || !snapshotStep(run, QStringLiteral("settings"), shell.settingsWindow()))
        return false;

    step("appearance-dark");
    // Dark appearance and the appearance page are set before the half-second wait, so both dark
    // snapshots show them.
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.appearance = Preferences::Appearance::dark; });
    model.setRequestedPage(SettingsPage::appearance);
    SelfCheckRun::wait(500);
    if (!snapshotStep(run, QStringLiteral("history-dark"), shell.palette()->panel())
        || !snapshotStep(run, QStringLiteral("appearance-dark"), shell.settingsWindow()))
        return false;
    step("appearance-light");
    // Three separate changes, each through changePreferences: light appearance, custom colour mode
    // and a custom hex.
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.appearance = Preferences::Appearance::light; });
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.colorMode = Preferences::ColorMode::custom; });
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.hex = QStringLiteral("#FFFF00"); });
    SelfCheckRun::wait(350);
    if (!snapshotStep(run, QStringLiteral("appearance-light"), shell.settingsWindow()))
        return false;

    // The shell verdicts are copied into record first, so the CheckRecord below adds to a record
    // that already holds them.
    const QJsonObject verdicts = shellVerdicts(run);
    for (auto verdict = verdicts.begin(); verdict != verdicts.end(); ++verdict)
        record.insert(verdict.key(), verdict.value());

    // The four checks, one after the other; each keeps its record under its
    // key and names the snapshots it must leave.
    const Keys &k = keys();
    // full writes into record itself, so its puts and the sub-check records all end up in the file
    // written below.
    CheckRecord full(run, QStringLiteral("full"), k, record);
    // Each sub-check runs under run.timed() with its key's name, and its record becomes that key's
    // value. Its snapshot names are then required.
    const auto check = [&](const RecordKeys::Key &key, const QStringList &names,
                           const std::function<QJsonObject(SelfCheckRun &)> &verify) {
        full.probe(key, [&] { return run.timed(key.name(), verify); });
        for (const QString &name : names)
            run.requireSnapshot(name);
    };
    // The order is layout, then AI and colour, screen pipeline and visual previews. All four work
    // on the same run, each starting from the state the one before left.
    check(k.layout, TemplateLayoutCheck::snapshots(), TemplateLayoutCheck::verify);
    // A lambda is used because AIAndColorCheck::verify is overloaded. It picks the one-argument
    // form with the real paths.
    check(k.aiAndColor, AIAndColorCheck::snapshots(), [](SelfCheckRun &r) { return AIAndColorCheck::verify(r); });
    check(k.screenPipeline, ScreenPipelineCheck::snapshots(), ScreenPipelineCheck::verify);
    check(k.visualPreviews, VisualPreviewsCheck::snapshots(), VisualPreviewsCheck::verify);

    const Measures &m = sequence.measures;
    // Accessibility trust is read now, at the end of the sequence.
    full.put(k.accessibilityGranted, model.accessibilityTrusted());
    full.put(k.clearPreservedTemplates, m.clearPreservedTemplates);
    full.put(k.colorCopiedAndSaved, m.colorCopiedAndSaved);
    full.put(k.deduplicated, m.deduplicated);
    // Read at the end, so clipboard changes during the sub-checks count too.
    full.put(k.generalClipboardTouched, generalClipboardTouched(sequence.watch));
    full.put(k.historyCount, qint64(SelfCheckProbe::historyCount(model)));
    full.put(k.imageCopiedAndSaved, m.imageCopiedAndSaved);
    full.put(k.launched, true);
    full.put(k.manualSavedWhilePaused, m.manualSavedWhilePaused);
    // monitoringWorked and recordingWithoutTour both take the same external-recording measure.
    full.put(k.monitoringWorked, m.externalRecorded);
    full.put(k.pausedIgnored, m.pausedIgnored);
    full.put(k.privatePasteboardRoundTrip, m.privatePasteboardRoundTrip);
    full.put(k.qrCopiedAndSaved, m.qrCopiedAndSaved);
    full.put(k.recordingWithoutTour, m.externalRecorded);
    full.put(k.selfCopyIgnored, m.selfCopyIgnored);
    full.put(k.storageError, model.storageError().value_or(QString()));
    step("record");
    // A record that cannot be written prints the artefact failure line and ends the sequence.
    if (!run.writeRecord(recordFile, record)) {
        run.print(SelfCheckRun::artifactFailureLine);
        return false;
    }
    // This sequence's own snapshots are required only after the record is written; the sub-checks'
    // snapshots were required as each one ran.
    for (const QString &name : snapshots())
        run.requireSnapshot(name);
    return true;
}

} // namespace

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

const QStringList &snapshots()
{
    static const QStringList names{QStringLiteral("history"),         QStringLiteral("preview"),
                                   QStringLiteral("settings"),        QStringLiteral("history-dark"),
                                   QStringLiteral("appearance-dark"), QStringLiteral("appearance-light")};
    return names;
}

QStringList allSnapshots()
{
    // The order is this sequence's six, then layout, AI and colour, screen pipeline and visual
    // previews.
    return snapshots() + TemplateLayoutCheck::snapshots() + AIAndColorCheck::snapshots()
        + ScreenPipelineCheck::snapshots() + VisualPreviewsCheck::snapshots();
}

Measures synchronousPart(AppDelegate &shell, qint64 generalChangeCount, const MeasureProbe &probe)
{
    AppModel &model = *shell.model();
    Measures m;
    m.generalChangeCount = generalChangeCount;
    const auto count = [&model] { return SelfCheckProbe::historyCount(model); };
    const auto board = [&model] { return SelfCheckProbe::pasteboardString(model); };
    // take() calls probe(key, false) before each measure and probe(key, true) after it, so a test
    // probe can act around the measure. Without a probe it just evaluates.
    const auto take = [&probe](const char *name, const std::function<bool()> &value) {
        const QString key = QString::fromLatin1(name);
        if (probe)
            probe(key, false);
        const bool result = value();
        if (probe)
            probe(key, true);
        return result;
    };

    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.linkPreview = Preferences::LinkPreview::manual; });
    // Held false through the measures and set back to true before the windows are shown.
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.onboarded = false; });

    const Fixtures fixtures;
    fixtures.addTo(model, false);
    model.history().addHistory(fixtures.meeting, false);
    // After the three fixtures, the meeting clip is added again. The duplicate must add nothing,
    // so the count stays 3.
    m.deduplicated = take("deduplicated", [&] { return count() == 3; });

    // This copies through the app itself. The following poll must treat it as a self copy and
    // leave the count at 3.
    model.copy(fixtures.meeting, {.plain = true});
    m.privatePasteboardRoundTrip = take("privatePasteboardRoundTrip", [&] { return board() == meetingText; });
    model.watch().poll();
    m.selfCopyIgnored = take("selfCopyIgnored", [&] { return count() == 3; });

    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.paused = true; });
    // While paused, the external copy must be ignored by the poll, so the count stays 3.
    SelfCheckProbe::externalCopy(model, QStringLiteral("paused fixture"));
    model.watch().poll();
    m.pausedIgnored = take("pausedIgnored", [&] { return count() == 3; });

    Clip ocr = Clip::fromText(QStringLiteral("manual OCR fixture"), QStringLiteral("画面OCR"));
    // A manual OCR result is still saved while paused: the count becomes 4 and its text goes on
    // the pasteboard.
    model.capture().acceptRecognition(ocr, false, SelfCheckProbe::beginTicket(model));
    m.manualSavedWhilePaused = take("manualSavedWhilePaused",
                                    [&] { return count() == 4 && board() == QLatin1String("manual OCR fixture"); });

    Clip qr = Clip::fromText(qrAddress, QStringLiteral("取得元不明"));
    qr.kind = ClipKind::qr;
    // A QR result with true as the second argument: the count becomes 5 and the address goes on
    // the pasteboard.
    model.capture().acceptRecognition(qr, true, SelfCheckProbe::beginTicket(model));
    m.qrCopiedAndSaved = take("qrCopiedAndSaved", [&] { return count() == 5 && board() == qrAddress; });

    // The colour is checked by pasteboard text and by a clip's kind and origin, not by count.
    model.capture().saveColor(QStringLiteral("#4907F4"));
    m.colorCopiedAndSaved = take("colorCopiedAndSaved", [&] {
        return board() == QLatin1String("#4907F4") && anyClip(model, ClipKind::color, ClipOrigin::colorPicker);
    });

    // A 20 by 20 red image. The probe looks for PNG data on the pasteboard and an image clip with
    // screen-capture origin.
    QImage red(20, 20, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    model.capture().saveCaptureImage(red, std::nullopt);
    m.imageCopiedAndSaved = take("imageCopiedAndSaved", [&] {
        return SelfCheckProbe::pasteboardHasPNG(model) && anyClip(model, ClipKind::image, ClipOrigin::screenCapture);
    });

    // The history is cleared and the three fixtures are re-added as manual entries, so the
    // external copy below must take the count from 3 to 4.
    model.editing().clearHistory();
    fixtures.addTo(model, true);

    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.paused = false; });
    SelfCheckProbe::externalCopy(model, QStringLiteral("new external fixture"));
    model.watch().poll();
    m.externalRecorded = take("externalRecorded", [&] { return count() == 4; });

    // One template is saved from the meeting fixture. Clearing the history must then leave 0
    // history clips and 1 template.
    model.editing().saveTemplate(
        fixtures.meeting.asTemplate(QStringLiteral("テスト用テンプレート"), QStringLiteral("検証"), {}));
    model.editing().clearHistory();
    m.clearPreservedTemplates
        = take("clearPreservedTemplates", [&] { return count() == 0 && model.templates().size() == 1; });

    // The history is refilled for the snapshots taken later in the sequence.
    fixtures.addTo(model, false);
    model.clearNotice();
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.onboarded = true; });

    // These calls open settings, show the palette panel and select the meeting clip, so the later
    // snapshots find these windows.
    shell.showSettings();
    shell.palette()->togglePanel(true, false, false);
    model.previewState().select(fixtures.meeting, false);
    return m;
}

void runSmoke(SelfCheckRun &run)
{
    // The Sequence is shared so the posted callback still holds the measures and watch after
    // runSmoke returns.
    auto sequence = std::make_shared<Sequence>();
    // The watch starts counting here, before the synchronous part. Its change count at this moment
    // is stored in the measures.
    sequence->watch = new DesktopClipboardWatch(&run);
    run.step(QStringLiteral("full"), QStringLiteral("synchronous"));
    sequence->measures = synchronousPart(run.shell(), sequence->watch->changes());
    QPointer<SelfCheckRun> target(&run);
    // A zero delay posts the rest to the event loop, so it runs after runSmoke returns. target
    // guards against the run having been destroyed by then.
    QTimer::singleShot(0, &run, [target, sequence] {
        if (!target)
            return;
        QJsonObject record;
        runSequence(*target, *sequence, record);
        // finish() runs whether or not the sequence succeeded, and --keep-open is passed on to it.
        target->finish(target->hasArgument(QStringLiteral("--keep-open")));
    });
}

bool verifySidebarPosition(AppDelegate &shell)
{
    QWidget *window = shell.settingsWindow();
    if (!window)
        return false;
    auto *toggle = window->findChild<QAbstractButton *>(QStringLiteral("Ostrel.sidebarToggle"));
    if (!toggle)
        return false;
    const auto x = [&] {
        // The layout is activated first so the measured position reflects the latest toggle, not
        // stale geometry.
        if (QLayout *layout = window->layout())
            layout->activate();
        return double(toggle->mapTo(window, QPoint(0, 0)).x());
    };
    const double x0 = x();
    toggle->click();
    const double x1 = x();
    toggle->click();
    const double x2 = x();
    // Stable means all three positions lie within one pixel and the first is below 200. For
    // example, 12, 12.4 and 12 pass, while 12, 230 and 12 fail.
    return std::abs(x0 - x1) < 1 && std::abs(x0 - x2) < 1 && x0 < 200;
}

QJsonObject shellVerdicts(SelfCheckRun &run, const std::function<bool(QKeyEvent *)> &handleKey)
{
    AppDelegate &shell = run.shell();
    const Keys &k = keys();
    CheckRecord record(run, QStringLiteral("full"), k);

    record.probe(k.sidebarToggleStable, [&] { return verifySidebarPosition(shell); });

    record.probe(k.clipboardKeysReserved, [&] {
        // Registering ⌘C and then ⌘V for history must both be refused. The second is tried only
        // when the first was refused, and history must end with no binding.
        bool reserved = bool(shell.shortcuts().registerBinding(
            QStringLiteral("history"), KeyBinding{8, KeyBinding::command, QStringLiteral("⌘C")}));
        if (reserved)
            reserved = bool(shell.shortcuts().registerBinding(
                QStringLiteral("history"), KeyBinding{9, KeyBinding::command, QStringLiteral("⌘V")}));
        return reserved && !shell.shortcuts().isRegistered(QStringLiteral("history"));
    });

    record.probe(k.standardPastePreserved, [&] {
        // Ctrl stands for the command key inside our windows.
        QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("v"));
        // A handleKey passed in by tests replaces the palette's handler. The event must not be
        // consumed, which leaves paste to the standard path.
        const bool consumed = handleKey ? handleKey(&paste) : shell.palette()->handle(&paste);
        return !consumed;
    });
    return record.record();
}

// No watch counts as untouched.
bool generalClipboardTouched(const DesktopClipboardWatch *watch) { return watch && watch->touched(); }

QJsonObject preferencesFixture()
{
    Preferences preferences;
    preferences.fontSize = 17;
    preferences.folders = {QStringLiteral("Personal")};
    // Default preferences with two fields changed are encoded and parsed back into JSON. An
    // encoding that does not parse to an object gives an empty object.
    const QJsonDocument document = QJsonDocument::fromJson(preferences.encoded());
    return document.isObject() ? document.object() : QJsonObject();
}

} // namespace ostrel::FullRun
