#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The template layout check ("layout" in the full run): the quick palette's history, template, search and return
// states.
namespace TemplateLayoutCheck {
inline const QString recordKey = QStringLiteral("layout");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

QJsonObject verify(SelfCheckRun &run);

} // namespace TemplateLayoutCheck

} // namespace ostrel
