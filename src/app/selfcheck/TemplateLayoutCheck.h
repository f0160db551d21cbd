#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace ostrel {

class AppModel;
class SelfCheckRun;
class TemplateEditor;
struct Clip;

// The template layout check ("layout" in the full run): the quick palette's
// search field and scope control stay in place and on screen while the
// palette goes from a long history to the template list, an empty search and
// back; clicking an empty template opens the template editor instead of
// copying; the settings window on the template manager is opaque; an empty
// template draft saves from the editor window. The model's clips and its
// visible rows are as before when it returns.
namespace TemplateLayoutCheck {
inline const QString recordKey = QStringLiteral("layout");

// The palette's header, found by these identifiers below the quick panel.
inline const QString searchIdentifier = QStringLiteral("Ostrel.quickSearch");
inline const QString scopeIdentifier = QStringLiteral("Ostrel.quickScope");
// The name the editor fixture's draft is saved under.
inline const QString draftName = QStringLiteral("Empty draft save fixture");

// How the check reaches the model and the palette. The defaults are the real
// paths; tests replace one at a time with a faulty variant to prove that the
// key watching it turns false.
struct Paths {
    // Copies a clip as a click on its palette row does (paste requested):
    // true when it copied.
    std::function<bool(const Clip &clip)> copy;
    // The editor window's save of its draft: true when it was stored.
    std::function<bool(TemplateEditor &editor)> save;
    // Runs once each palette state is set up, before the wait that precedes
    // its measurement (the real path does nothing).
    std::function<void(const QString &state)> arrange;
};

// The real paths for this model.
Paths realPaths(AppModel &model);

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// The check over the given paths (tests put a faulty one in place).
QJsonObject verifyWith(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

// A frame as the records show it: "{{x, y}, {width, height}}", so equal
// frames give equal texts.
QString frameText(const QRect &frame);

} // namespace TemplateLayoutCheck

} // namespace ostrel
