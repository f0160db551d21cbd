/*
 * Holds the fixed texts of the permissions page's recovery blocks as inline constants: one for
 * each header, label, state, hint and button, grouped by block in the order the page shows them.
 * Only the counts line is computed from numbers.
 */
#pragma once

#include <QString>

// The texts of the permissions page's recovery blocks. The store's key lives
// in the desktop's keyring; there are no privacy panes to open and nothing is
// granted: pasting needs the X server's XTEST extension, the captures a
// readable screen.
namespace ostrel::PermissionPageTexts {

inline const QString storageHeader = QStringLiteral("1. 保存済みの履歴");
inline const QString keyringNeeded = QStringLiteral("キーリングへの接続が必要");
inline const QString connected = QStringLiteral("接続済み");
// Fills %1 with the history total and %2 with the template total; e.g. 120 and 4 put 120 in the
// history slot and 4 in the templates slot.
inline QString counts(qsizetype history, qsizetype templates)
{
    return QStringLiteral("履歴 %1件 · テンプレート %2件").arg(history).arg(templates);
}
inline const QString waiting = QStringLiteral("キーリングの認証を待っています…");
inline const QString waitingHint = QStringLiteral("キーリングの確認画面で許可すると、この画面を自動で更新します。");
inline const QString reconnect = QStringLiteral("保存済みの履歴へ再接続…");
inline const QString reconnectHint
    = QStringLiteral("確認画面ではキーリングのパスワード（通常はこのPCのログインパスワード）を入力します。");
inline const QString restored
    = QStringLiteral("既存の履歴とテンプレートを復元しました。新しいコピーの保存も再開しています。");

inline const QString screenHeader = QStringLiteral("2. 画面の文字を取り込む");
inline const QString screenLabel = QStringLiteral("画面の取得");
// The screen states, from best to worst; refreshView picks one by the verified and granted flags.
inline const QString usable = QStringLiteral("使用可能");
inline const QString screenReadable = QStringLiteral("取得できます（未確認）");
inline const QString screenUnreadable = QStringLiteral("取得できません");
inline const QString screenHint
    = QStringLiteral("⇧⌘2で選んだ範囲をOCRします。画面取得は取り込みを実行したときだけです。");
inline const QString checkScreen = QStringLiteral("画面取得を確認");
inline const QString recheckScreen = QStringLiteral("画面取得を再確認");

inline const QString pasteHeader = QStringLiteral("3. クリックで元の入力位置へ貼り付ける");
inline const QString pasteLabel = QStringLiteral("XTEST拡張（キー送信）");
// pastePresent repeats the text of usable as its own constant, so changing one leaves the other as
// it is.
inline const QString pastePresent = QStringLiteral("使用可能");
inline const QString pasteMissing = QStringLiteral("このディスプレイにありません");
inline const QString pasteHint = QStringLiteral("元のアプリで入力位置を選び、Ostrelの履歴をクリックすると貼り付けます。"
                                                "貼り付けのキーはXサーバーのXTEST拡張で送ります。");
inline const QString recheckPaste = QStringLiteral("XTEST拡張を再確認");

inline const QString afterHeader = QStringLiteral("設定を変更したあと");
inline const QString recheck = QStringLiteral("状態を再確認");
inline const QString restart = QStringLiteral("Ostrelを再起動して確認");
inline const QString restartHint = QStringLiteral(
    "設定を変えたのに使えない場合は、再起動して確認します。保存済みの履歴・テンプレートは維持します。");

} // namespace ostrel::PermissionPageTexts
