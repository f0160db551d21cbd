#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/views/webpreview/LinkArtwork.h"
#include "core/clip/Clip.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QKeyEvent;
class QMenu;
class QWidget;

namespace ostrel {

class AppDelegate;
class AppModel;

// The history layout check ("--history-smoke-only", "history-result.json"):
// the grouped history in the quick palette (Return, paging, search, group
// sizes, Ctrl+F), the native history submenu, the history library at its
// normal and minimum size, the compact palette with the small preview, an
// image file clip's preview and the link artwork's loading, on fixture clips.
// It restores nothing: the model keeps the last fixture set.
namespace HistoryLayoutCheck {
inline const QString recordFile = QStringLiteral("history-result.json");
// The image fixture the check draws into the self-check folder.
inline const QString imageFixture = QStringLiteral("image-fixture.png");
inline const QString source = QStringLiteral("取得元不明");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// The fixture clips (their dates set as the check sets them).
Clip svgClip();
// The 24 meeting clips, the web address and the SVG clip (the newest).
QList<Clip> fixtureSetA(const Clip &svg);
// 105 history clips, the first replaced by `svg`, one second apart.
QList<Clip> fixtureSetB(const Clip &svg);
// The image fixture: 320 × 180, red 40, green 110 left of column 160 and 200
// from there, blue 230, opaque.
QImage fixtureImage();

// How the check reaches the parts it drives. The defaults are the real
// paths; tests replace one at a time with a faulty variant to prove that the
// key watching it turns false.
struct Paths {
    // The native history submenu, made for the check (which owns it).
    std::function<QMenu *(AppDelegate &shell)> historyMenu;
    // Stores the preference historyGroupSize (none: the default size).
    std::function<void(AppModel &model, std::optional<qint64> size)> setGroupSize;
    // Puts a fixture set in the history (AppModel::commit).
    std::function<void(AppModel &model, const QList<Clip> &clips)> commit;
    // Return in the quick palette (QuickPalette::activateQuickSelection).
    std::function<void(AppModel &model)> returnKey;
    // Sets the search text through the model's setter.
    std::function<void(AppModel &model, const QString &text)> setQuery;
    // Selects a clip while the history library is frontmost.
    std::function<void(AppDelegate &shell, const Clip &clip)> selectInLibrary;
    // The link artwork's provider over the image fixture file.
    std::function<ArtworkProvider(const QString &file)> artworkProvider;
    // A key event for the quick panel; true when it was consumed.
    std::function<bool(AppDelegate &shell, QKeyEvent *event)> key;
    // Writes a window's snapshot (SelfCheckRun::snapshot).
    std::function<SelfCheckRun::Snapshot(SelfCheckRun &run, const QString &name, QWidget *window)> snapshot;
};

Paths realPaths();
// The provider of realPaths(): offers "public.png" and delivers the file's
// bytes (nothing when it cannot be read).
ArtworkProvider fileArtworkProvider(const QString &file);

QJsonObject verify(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace HistoryLayoutCheck

} // namespace ostrel
