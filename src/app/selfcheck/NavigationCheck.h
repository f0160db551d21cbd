#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The navigation check ("--navigation-smoke-only", "navigation-result.json"): the quick panel's keyboard navigation,
// template and folder order, deletion with undo and clearing.
namespace NavigationCheck {
inline const QString recordFile = QStringLiteral("navigation-result.json");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);

} // namespace NavigationCheck

} // namespace ostrel
