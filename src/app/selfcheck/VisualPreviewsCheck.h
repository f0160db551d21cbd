#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The visual previews check ("--visual-smoke-only", "visual-result.json"; "visualPreviews" in the full run): the
// previews of pictures, SVG, web pages and links.
namespace VisualPreviewsCheck {
inline const QString recordFile = QStringLiteral("visual-result.json");
inline const QString recordKey = QStringLiteral("visualPreviews");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);

} // namespace VisualPreviewsCheck

} // namespace ostrel
