/*
 * Fixed user-facing strings for the about page and its update section, kept as inline constants so
 * every includer shares one instance, plus two functions that put a version number into a message.
 */
#pragma once

#include <QString>

// The about page's and the update section's texts.
namespace ostrel::AboutTexts {

inline const QString missing = QStringLiteral("—");
inline const QString version = QStringLiteral("バージョン");
inline const QString downloadPage = QStringLiteral("ダウンロードページを開く");
inline const QString dataFolder = QStringLiteral("保存先");
inline const QString copyDiagnostics = QStringLiteral("診断情報をコピー");
inline const QString diagnosticsNote
    = QStringLiteral("診断には履歴の内容・画像・URL・ファイル名を含めません。外部へ自動送信しません。");
inline const QString diagnosticsSource = QStringLiteral("診断");
inline const QString storageOk = QStringLiteral("利用可能");
inline const QString storageProblem = QStringLiteral("確認が必要");
inline const QString storageLabel = QStringLiteral("保存状態: ");
inline const QString diagnosticsCopied = QStringLiteral("診断情報をコピーしました");
inline const QString diagnosticsNotCopied = QStringLiteral("診断情報をコピーできませんでした");

inline const QString updatesHeading = QStringLiteral("アップデート");
inline const QString checkForUpdates = QStringLiteral("アップデートを確認…");
inline const QString checkAutomatically = QStringLiteral("新しいバージョンを自動で確認");
inline const QString checking = QStringLiteral("確認しています…");
// QString::arg puts `number` in place of the %1 marker, so passing "1.2" yields the sentence with
// "1.2" inside the parentheses.
inline QString upToDate(const QString &number) { return QStringLiteral("最新のバージョンです（%1）。").arg(number); }
// Same pattern as upToDate: the single %1 marker takes the number of the newer version.
inline QString available(const QString &number)
{
    return QStringLiteral("新しいバージョン（%1）があります。").arg(number);
}
inline const QString checkFailed = QStringLiteral("アップデートを確認できませんでした。");

} // namespace ostrel::AboutTexts
