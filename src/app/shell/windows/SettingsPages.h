#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

// The settings window's pages, named by their titles.
namespace SettingsPages {

inline const QString history = QStringLiteral("履歴一覧");
inline const QString templates = QStringLiteral("テンプレート");
inline const QString general = QStringLiteral("一般");
inline const QString ai = QStringLiteral("AI連携");
inline const QString permissions = QStringLiteral("権限");

// The thirteen titles in their order.
const QStringList &titles();

// The page a requested title opens: the page of that title; the first page
// ("履歴一覧") for a title that names no page, and for "AI連携" outside the
// self-check mode.
QString pageFor(const QString &requested, bool isTest);

// The titles the sidebar lists ("AI連携" only in the self-check mode).
QStringList visibleTitles(bool isTest);

} // namespace SettingsPages
} // namespace ostrel
