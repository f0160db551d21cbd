#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ostrel {

class SelfCheckRun;

// The permission recovery check ("--permissions-smoke-only",
// "permissions-result.json"): the permissions page shows its reconnect state
// while the store is blocked, reconnecting starts no keyring prompt on the test
// model, and the page renders again once the store is back.
namespace PermissionCheck {

inline const QString recordFile = QStringLiteral("permissions-result.json");
inline const QString blockedSnapshot = QStringLiteral("permissions-reconnect");
inline const QString connectedSnapshot = QStringLiteral("permissions-connected");
inline const QString windowTitle = QStringLiteral("Ostrel 権限の検証");
// The permissions page's reconnect button, shown while the store is blocked.
inline const QString reconnectControl = QStringLiteral("Ostrel.permissions.reconnect");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});

// The model's reconnect, replaceable by tests with a faulty variant.
struct Paths {
    std::function<void()> reconnect;
};

QJsonObject verify(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace PermissionCheck

} // namespace ostrel
