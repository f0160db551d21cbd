#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QKeyEvent;

namespace ostrel {

class AppDelegate;
class SelfCheckRun;

// The navigation check ("--navigation-smoke-only", "navigation-result.json"): the quick panel's keyboard navigation,
// template and folder order, deletion with undo and clearing.
namespace NavigationCheck {
inline const QString recordFile = QStringLiteral("navigation-result.json");
inline const QString foldersSnapshot = QStringLiteral("template-folders");
inline const QString itemsSnapshot = QStringLiteral("template-items");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// How the check reaches the quick panel's key handler and the model's
// editing. The defaults are the real paths; tests replace one at a time with a
// faulty variant to prove that the key watching it turns false.
struct Paths {
    // Delivers one key event to the quick panel's handler (the result is ignored).
    std::function<bool(QKeyEvent *event)> key;
    std::function<bool(QUuid id, const QString &folder)> moveTemplate;
    std::function<void(const QString &moved, const QString &target, std::optional<bool> insertAfter)> reorderFolder;
    std::function<void(QUuid moved, QUuid target, std::optional<bool> insertAfter)> reorderTemplate;
    std::function<void()> undoDelete;
    std::function<void()> clearHistory;
};

// The real paths of this shell.
Paths realPaths(AppDelegate &shell);

// Runs the check on the run's shell and model and returns its record (twenty Booleans).
QJsonObject verify(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace NavigationCheck

} // namespace ostrel
