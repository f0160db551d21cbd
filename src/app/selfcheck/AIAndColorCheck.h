#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The AI and colour check ("aiAndColor" in the full run): the colour picker's hot key and the AI windows up to, never
// including, a request.
namespace AIAndColorCheck {
inline const QString recordKey = QStringLiteral("aiAndColor");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);

} // namespace AIAndColorCheck

} // namespace ostrel
