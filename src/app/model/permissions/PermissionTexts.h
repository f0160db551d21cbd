#pragma once

#include <QString>

namespace ostrel::PermissionTexts {

// The status lines of the screen-capture check, shown by the permissions page.
inline const QString screenNotGranted
    = QStringLiteral("このディスプレイの画面を読み取れません。Xサーバーへの接続を確認し、"
                     "Ostrelを再起動して確認してください。");
inline const QString screenVerified = QStringLiteral("画面を取得できることを確認しました。⇧⌘2で範囲を選べます。");
inline const QString screenNoDisplay
    = QStringLiteral("取得できるディスプレイがありません。ロックを解除して再確認してください。");
inline const QString screenFailure
    = QStringLiteral("画面を取得できませんでした。Ostrelを再起動して再確認してください。改善しない場合は、"
                     "Xサーバーの設定を確認してください。");

} // namespace ostrel::PermissionTexts
