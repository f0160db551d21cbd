#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"
#include "core/clip/Clip.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The native menu preview check: the native history menu and its hover preview, wheel hand-off included (run by the
// scroll phase of the visual previews check).
namespace NativeMenuPreviewCheck {

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// Returns after the menu it opened has closed.
QJsonObject verify(SelfCheckRun &run, const Clip &clip);

} // namespace NativeMenuPreviewCheck

} // namespace ostrel
