#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The history layout check ("--history-smoke-only", "history-result.json"): history grouping, the library, the menus
// and folders.
namespace HistoryLayoutCheck {
inline const QString recordFile = QStringLiteral("history-result.json");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);

} // namespace HistoryLayoutCheck

} // namespace ostrel
