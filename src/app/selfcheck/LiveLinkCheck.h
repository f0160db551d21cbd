#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

class SelfCheckRun;

// The two live phases of the visual previews check, each run only when its
// argument names a page: "--preview-url <url>" (the live preview of a web
// address: metadata, the first-view snapshot, an inline link session and the
// inline preview window) and "--scroll-fixture <url>" (wheel scrolling handed
// from the native history menu's hover preview to the page). Both write into
// the nested "liveLink" record.
namespace LiveLinkCheck {

inline const QString recordKey = QStringLiteral("liveLink");
inline const QString previewUrlFlag = QStringLiteral("--preview-url");
inline const QString scrollFixtureFlag = QStringLiteral("--scroll-fixture");

// What each key of the "liveLink" record must hold for the phases the run's
// arguments asked for.
QList<Expectation> expectations(const QStringList &arguments = {});

// Each phase leaves `liveLink` changed; without its argument it does nothing.
void liveLinkPhase(SelfCheckRun &run, QJsonObject &liveLink);
void scrollPhase(SelfCheckRun &run, QJsonObject &liveLink);

} // namespace LiveLinkCheck

} // namespace ostrel
