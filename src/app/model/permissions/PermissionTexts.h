#pragma once

#include <QString>

namespace ostrel::PermissionTexts {

// The status lines of the screen-capture check, shown by the permissions page.
inline const QString screenNotGranted = QStringLiteral("システム設定でOstrelをオンにし、この画面へ戻ってください。オン"
                                                       "のままでも使えない場合は、Ostrelを再起動して確認します。");
inline const QString screenVerified = QStringLiteral("このOstrelの画面収録の許可を確認しました。⇧⌘2で範囲を選べます。");
inline const QString screenNoDisplay
    = QStringLiteral("取得できるディスプレイがありません。ロックを解除して再確認してください。");
inline const QString screenFailure
    = QStringLiteral("許可の設定をまだ利用できません。Ostrelを再起動して再確認してください。改善しない場合は、システム"
                     "設定でこのOstrelの画面収録を許可し直してください。");

} // namespace ostrel::PermissionTexts
