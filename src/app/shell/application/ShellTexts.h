#pragma once

#include <QString>

namespace ostrel::ShellTexts {

inline const QString displayName = QStringLiteral("Ostrel");
inline const QString statusTooltip = displayName + QStringLiteral(" — 履歴を開く");
inline const QString settingsTitle = displayName + QStringLiteral(" 設定");
inline const QString iconShownNotice = QStringLiteral("有効な呼び出しキーがないため、アイコンを表示します。");
inline const QString unknownSource = QStringLiteral("取得元不明");

// The quit guard.
inline const QString draftOpenMessage = QStringLiteral("テンプレートを編集中です");
inline const QString draftOpenInformative
    = QStringLiteral("編集画面で保存するか、変更を破棄してから終了してください。");
inline const QString okButton = QStringLiteral("OK");
inline const QString saveChangesMessage = QStringLiteral("変更を保存しますか？");
inline const QString saveChangesInformative = QStringLiteral("保存せずに閉じると今回の変更は失われます。");
inline const QString saveButton = QStringLiteral("保存");
inline const QString discardButton = QStringLiteral("保存せず閉じる");
inline const QString backButton = QStringLiteral("戻る");
inline const QString restartFailed
    = QStringLiteral("再起動できませんでした。") + displayName + QStringLiteral("を終了して、もう一度開いてください。");

// Notices at launch when the single-instance guard is not whole.
inline const QString instanceSocketUnavailable
    = QStringLiteral("実行用フォルダが安全でないため、もう一度起動しても前面に出せません。");
inline const QString instanceLockUnavailable = QStringLiteral("保存フォルダを使えないため、二重起動を防げません。");
// Notice at launch when the settings are kept in memory only.
inline const QString settingsInMemory = QStringLiteral("設定の保存先が安全でないため、変更は保存されません。");
// Notice at launch when the stored settings could not be read: %1 is why.
inline const QString settingsUnread = QStringLiteral(
    "保存されている設定を読み込めませんでした（%1）。今回は標準の設定で動作しています"
    "（除外アプリなし、記録の一時停止なし）。上限を設定し直すまで、履歴は上限によって削除されません。");
inline const QString settingsLinkLeadsNowhere = QStringLiteral("設定ファイルへのリンクの先がありません");
inline const QString settingsOfAnotherUser = QStringLiteral("設定ファイルまたはフォルダが別のユーザーのものです");
inline const QString settingsNotOwnFile
    = QStringLiteral("設定の保存先が、このユーザーだけの通常のファイルではありません");
inline const QString settingsFileUnreadable = QStringLiteral("設定ファイルを読み込めません");
inline const QString settingsRecordUnreadable = QStringLiteral("保存されている設定の内容を読み取れません");
inline const QString settingsMissing = QStringLiteral("設定ファイルまたはその中の設定が見つかりません");
inline const QString settingsFileMalformed = QStringLiteral("設定ファイルの書式が正しくありません");
// Added when the changes of this run cannot be written.
inline const QString settingsChangesNotSaved = QStringLiteral("設定の変更は保存されず、終了すると失われます。");
// Notice at a later launch while the limits still stand in for unread ones.
inline const QString limitsStillStandIn
    = QStringLiteral("以前に設定を読み込めなかったため、履歴の上限はまだ適用していません。"
                     "上限を設定し直すまで、履歴は上限によって削除されません。");

} // namespace ostrel::ShellTexts
