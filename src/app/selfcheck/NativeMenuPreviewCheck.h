#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"
#include "app/shell/panels/MenuHoverPreview.h"
#include "core/clip/Clip.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QTimer;

namespace ostrel {

class MenuPresenter;
class SelfCheckRun;

// The native menu preview check: the native history menu and its hover preview, wheel hand-off included (run by the
// scroll phase of the visual previews check).
//
// It opens a native menu holding the given clip at the pointer and, from a tick
// timer that runs only while that menu is shown (every 0.22 s), does what a
// user would: highlights the clip's row, moves the (test) pointer onto the row
// and then into the preview beside it, and once the web page there is ready
// posts one wheel turn to the open menu, which the menu event hook hands to
// the page. The menu closes as soon as the page reports that it scrolled, or
// at the 29th tick. The record holds twelve Booleans (keys()); the page-ready
// time goes to the diagnostic log ("selfcheck.nativemenu.pageready").
namespace NativeMenuPreviewCheck {

inline constexpr int tickMs = 220;
inline constexpr int tickLimit = 28;
inline constexpr int firstWheelTick = 4;
inline constexpr int wheelDelta = -360;
inline const QString scrollScript = QStringLiteral("window.scrollY");
// The key that says the wheel turn scrolled the page while the menu was still open.
inline const QString wheelWhileOpenKey = QStringLiteral("wheelWhileNativeMenuOpen");

// The record's keys, in the order of the check.
const QStringList &keys();

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// How the check reads the shell and ties its tick timer to the menu. The
// defaults are the real ones; tests replace one at a time with a faulty
// variant to prove that the key watching it turns false.
struct Paths {
    // The preview panel's frame (screen coordinates), read when the row is compared with it.
    std::function<QRectF(MenuPresenter &menus)> previewFrame;
    // The menu row the preview stands beside.
    std::function<std::optional<MenuHoverPreview::Row>(MenuPresenter &menus)> hoveredRow;
    // How many events of an open menu the menu event hook has seen.
    std::function<qint64(MenuPresenter &menus)> hookEvents;
    // Makes `timer` run while `menu` is shown, and only then.
    std::function<void(QMenu *menu, QTimer &timer)> runWhileShown;
};
Paths realPaths();

// "shortcutBuildsNativeMenu" of a status menu: its first item opens the
// history list, some item starts text recognition and some item titled
// "履歴" has a submenu.
bool statusMenuOffersHistory(const QMenu *menu);
// "nativeRowAligned": the panel's top edge lies less than 1 from the row's top
// edge, or its bottom edge less than 1 from the row's bottom edge.
bool rowAligned(const QRectF &panel, const QRectF &row);

// Returns after the menu it opened has closed.
QJsonObject verify(SelfCheckRun &run, const Clip &clip, const Paths &paths);
QJsonObject verify(SelfCheckRun &run, const Clip &clip);

} // namespace NativeMenuPreviewCheck

} // namespace ostrel
