#pragma once

#include <QJsonObject>
#include <QString>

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

// The model's reconnect, replaceable by tests with a faulty variant.
struct Paths {
    std::function<void()> reconnect;
};

QJsonObject verify(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace PermissionCheck

} // namespace ostrel
