#pragma once

#include <QString>

namespace ostrel::ShellTexts {

inline const QString displayName = QStringLiteral("Ostrel");
inline const QString statusTooltip = displayName + QStringLiteral(" — 履歴を開く");
inline const QString settingsTitle = displayName + QStringLiteral(" 設定");
inline const QString iconShownNotice = QStringLiteral("有効な呼び出しキーがないため、アイコンを表示します。");
inline const QString unknownSource = QStringLiteral("取得元不明");

} // namespace ostrel::ShellTexts
