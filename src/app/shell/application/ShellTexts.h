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
// Notice at launch when the settings are kept in memory only (started on the defaults).
inline const QString settingsInMemory = QStringLiteral("設定の保存先が安全でないため、変更は保存されません。");

} // namespace ostrel::ShellTexts
