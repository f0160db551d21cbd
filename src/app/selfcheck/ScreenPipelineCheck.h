#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The screen pipeline check ("screenPipeline" in the full run): text recognition of a fixture window, an external
// fixture and an interactive selection.
namespace ScreenPipelineCheck {
inline const QString recordKey = QStringLiteral("screenPipeline");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);

} // namespace ScreenPipelineCheck

} // namespace ostrel
