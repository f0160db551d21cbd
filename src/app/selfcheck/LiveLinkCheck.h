#pragma once

#include "app/model/preferences/Preferences.h"
#include "app/selfcheck/SelfCheckExpectations.h"
#include "core/clip/Clip.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

#include <functional>
#include <optional>

namespace ostrel {

class AppModel;
class InlineLinkSession;
class SelfCheckRun;

// The two live phases of the visual previews check, each run only when its
// argument names a page: "--preview-url <url>" (the live preview of a web
// address: metadata, the first-view snapshot, an inline link session and the
// inline preview window) and "--scroll-fixture <url>" (wheel scrolling handed
// from the native history menu's hover preview to the page). Both write into
// the nested "liveLink" record.
//
// An argument given but refused (no value, not a web address, a scroll page
// not on 127.0.0.1) leaves its phase out; its Boolean keys are written false
// and the refusal is logged and printed as a failure, so the run cannot pass
// on a phase that never ran.
namespace LiveLinkCheck {

inline const QString recordKey = QStringLiteral("liveLink");
inline const QString previewUrlFlag = QStringLiteral("--preview-url");
inline const QString scrollFixtureFlag = QStringLiteral("--scroll-fixture");

inline const QString linkSource = QStringLiteral("リンク検証");
inline const QString scrollSource = QStringLiteral("スクロール検証");
inline const QString inlineUrlWindowTitle = QStringLiteral("Ostrel URL検証");
inline const QString historyPreviewWindowTitle = QStringLiteral("履歴プレビューの検証");
inline const QString pageSnapshotFile = QStringLiteral("page-live.png");
inline const QString inlineUrlFile = QStringLiteral("inline-url.png");
inline const QString scrolledFile = QStringLiteral("web-scrolled.png");

// What each key of the "liveLink" record must hold for the phases the run's
// arguments asked for.
QList<Expectation> expectations(const QStringList &arguments = {});

// The "liveLink" record of a run whose arguments ask for neither phase.
QJsonObject notRequested();

// The page an argument names, when given and accepted; `refusal` tells why a
// given argument was refused (empty when it was accepted or not given).
std::optional<QUrl> previewUrl(const QStringList &arguments, QString *refusal = nullptr);
std::optional<QUrl> scrollFixture(const QStringList &arguments, QString *refusal = nullptr);

// The live link phase's waits, each step's largest: the pause after the
// selection, the metadata fetch (150 tests 0.1 s apart), the first-view
// snapshot (190), the inline link session (150) and the inline window's 3 s.
inline constexpr std::chrono::milliseconds selectionPause{200};
inline constexpr std::chrono::milliseconds loadingTest{100};
inline constexpr int metadataTests = 150;
inline constexpr int firstViewTests = 190;
inline constexpr int inlineSessionTests = 150;
inline constexpr std::chrono::milliseconds inlineWindowPause{3000};
// Their sum (52.2 s), and the phase's bound: that sum and time to draw and
// run scripts between them, so that a page that meets every step's wait
// never fails at the phase's bound.
inline constexpr std::chrono::milliseconds liveLinkSteps
    = selectionPause + loadingTest * (metadataTests + firstViewTests + inlineSessionTests) + inlineWindowPause;
inline constexpr std::chrono::milliseconds liveLinkLimit = liveLinkSteps + std::chrono::seconds(10);

// How the phases reach the parts they drive. The defaults are the real paths;
// tests replace one at a time with a faulty variant to prove that the key
// watching it turns false.
struct Paths {
    // The native menu preview check on the scroll clip (its record of Booleans).
    std::function<QJsonObject(SelfCheckRun &run, const Clip &clip)> nativeMenu;
    // Sets the link-preview preference.
    std::function<void(Preferences::LinkPreview value)> setLinkPreview;
    // Cancels the inline link session.
    std::function<void(InlineLinkSession &session)> cancelSession;
    // Each phase's bound: its waits end there, its verdicts still written.
    std::chrono::milliseconds liveLinkLimit = LiveLinkCheck::liveLinkLimit;
    std::chrono::milliseconds scrollLimit{45'000};
};
Paths realPaths(AppModel &model);

// Each phase leaves `liveLink` changed; without its argument it does nothing.
void liveLinkPhase(SelfCheckRun &run, QJsonObject &liveLink, const Paths &paths);
void scrollPhase(SelfCheckRun &run, QJsonObject &liveLink, const Paths &paths);
void liveLinkPhase(SelfCheckRun &run, QJsonObject &liveLink);
void scrollPhase(SelfCheckRun &run, QJsonObject &liveLink);

} // namespace LiveLinkCheck

} // namespace ostrel
