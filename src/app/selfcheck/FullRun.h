#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QKeyEvent;

namespace ostrel {

class AppDelegate;
class AppModel;
class DesktopClipboardWatch;
class SelfCheckRun;

// The full self-check run ("--smoke-test <dir>" without a narrow flag): a
// synchronous part on fixture clips during the launch, then a sequence on the
// event loop that snapshots the windows, runs the checks and writes "result.json".
namespace FullRun {

inline const QString recordFile = QStringLiteral("result.json");
// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots of the sequence, in order (without ".png").
const QStringList &snapshots();
// Those and the snapshots of the four checks the sequence runs: what the run
// must leave (and what a new run removes first).
QStringList allSnapshots();

// What the synchronous part measured.
struct Measures {
    qint64 generalChangeCount = 0; // the desktop clipboard's changes seen before the run
    bool deduplicated = false;
    bool privatePasteboardRoundTrip = false;
    bool selfCopyIgnored = false;
    bool pausedIgnored = false;
    bool manualSavedWhilePaused = false;
    bool qrCopiedAndSaved = false;
    bool colorCopiedAndSaved = false;
    bool imageCopiedAndSaved = false;
    bool externalRecorded = false;
    bool clearPreservedTemplates = false;
};

// The fixture texts.
inline const QString meetingText = QStringLiteral("来週のミーティングについて\nデザイン案を確認します。");
inline const QString webAddress = QStringLiteral("https://example.com");
inline const QString qrAddress = QStringLiteral("https://example.com/ostrel-qr-test");

// Called right before each value of Measures is taken (`taken` false) and
// right after (`taken` true), with the value's name: tests break the model
// there to see exactly that value turn false.
using MeasureProbe = std::function<void(const QString &value, bool taken)>;

// Steps 1-17 of the synchronous part on the shell's test model: the
// clipboard and capture paths against the fixtures, then the settings window
// and the quick panel opened and the meeting text selected.
Measures synchronousPart(AppDelegate &shell, qint64 generalChangeCount, const MeasureProbe &probe = {});

// The synchronous part, then the sequence started on the event loop.
void runSmoke(SelfCheckRun &run);

// The settings window's sidebar toggle stays put over two clicks and starts
// less than 200 pixels from the window's left edge.
bool verifySidebarPosition(AppDelegate &shell);

// The sequence's verdicts on the shell, as keys of the record:
// "sidebarToggleStable", "clipboardKeysReserved" (Ctrl+C and Ctrl+V refused
// as the history hot key, and none left registered for it) and
// "standardPastePreserved" (the quick panel lets Ctrl+V through).
// `handleKey` stands for the quick panel's key handling (tests hand in a faulty one).
QJsonObject shellVerdicts(SelfCheckRun &run, const std::function<bool(QKeyEvent *)> &handleKey = {});

// "generalClipboardTouched": the desktop clipboard changed since `watch`
// began, or this process took it over. (Paste keystrokes are judged by the
// run at its end, as in every mode.)
bool generalClipboardTouched(const DesktopClipboardWatch *watch);

// The default preferences with font size 17 and the one folder "Personal",
// as their JSON record; empty when that fails.
QJsonObject preferencesFixture();

} // namespace FullRun

} // namespace ostrel
