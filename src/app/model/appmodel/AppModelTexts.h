#pragma once

#include <QString>

// Every user-facing text of the application model, used by the code and its tests.
namespace ostrel::AppModelTexts {

// Start-up and storage.
inline const QString historyPage = QStringLiteral("履歴一覧");
inline const QString fontMissing = QStringLiteral("フォントが見つからないためシステム標準に戻しました。");
inline const QString storageUnavailable = QStringLiteral("保存を開始できません。設定で保存状態を確認してください。");

// Clipboard watch and recording.
inline const QString copyTooLarge = QStringLiteral("20 MiBを超えるコピーは保存しませんでした。");
inline const QString overBudget = QStringLiteral("保存上限を超えるため、この履歴を保存できませんでした。");
inline const QString estimatedSuffix = QStringLiteral("（推定）");
inline const QString unknownSource = QStringLiteral("取得元不明");

// Copy and automatic paste.
inline const QString copied = QStringLiteral("コピーしました");
inline const QString copiedPasteManually = QStringLiteral("コピーしました。貼り付け先で⌘V");
inline const QString copyFailed = QStringLiteral("コピーできませんでした。");
inline const QString noImage = QStringLiteral("画像がありません。");
inline const QString pasteNeedsAccessibility
    = QStringLiteral("貼り付けにはアクセシビリティの許可が必要です。設定の「権限」で有効にしてください。");
inline const QString pasteStoppedStateChanged = QStringLiteral("コピー後の状態が変わったため、自動貼り付けを止めました。");
inline const QString pasteGaveUp = QStringLiteral("コピー済みです。元のアプリで⌘Vを押してください。");

} // namespace ostrel::AppModelTexts
