#pragma once

#include <QString>

// Every user-facing text of the encrypted vault, its key store and the private
// storage checks.
namespace ostrel::VaultTexts {

inline const QString interactionNotAllowed
    = QStringLiteral("保存済みの履歴を開くには、Ostrelにキーリングへのアクセスを許可してください。認証画面は「再接続」"
                     "を押したときだけ開きます。");
inline const QString userCancelled
    = QStringLiteral("認証をキャンセルしました。履歴と鍵はそのまま残っています。必要なときに再接続できます。");
// Followed by the status in decimal and keyFailureTail.
inline const QString keyFailureHead = QStringLiteral("保存用の鍵を開けませんでした（");
inline const QString keyFailureTail
    = QStringLiteral("）。「保存済みの履歴へ再接続」から、キーリングの確認を完了してください。");
inline const QString missingKey
    = QStringLiteral("既存の保存データに対応する鍵がありません。データの上書きを停止しました。");
inline const QString corrupt = QStringLiteral("保存データを復号できません。データの上書きを停止しました。");
inline const QString invalidFormat = QStringLiteral("このデータ形式には対応していません。");
inline const QString bodyMissing
    = QStringLiteral("保存済みのデータを読み出せませんでした。元の項目が削除されたか、変更されています。");

// Sealing and opening of stored payloads.
inline const QString sealedSizeInvalid
    = QStringLiteral("保存データの長さが正しくないため復号できません。データの上書きを停止しました。");
inline const QString authenticationFailed = QStringLiteral(
    "保存データの認証に失敗しました。鍵が違うか、データが壊れています。データの上書きを停止しました。");
inline const QString cryptoFailed = QStringLiteral("暗号処理を実行できませんでした。");

// The store file.
inline const QString storeFailureHead = QStringLiteral("履歴の保存データベースを読み書きできませんでした（SQLite ");
inline const QString storeFailureTail = QStringLiteral("）。");
// The store was held by another program (busy or locked); the code goes to the log only.
inline const QString storeHeldElsewhere = QStringLiteral(
    "履歴の保存データベースを別のプログラムが使用中（ロック中）だったため、読み書きできませんでした。");

// Private storage.
inline const QString unsafePath = QStringLiteral(
    "保存先の所有者またはリンク状態が安全ではないため、読み書きを停止しました。既存データは変更していません。");
inline const QString inaccessible
    = QStringLiteral("保存先にアクセスできません。フォルダのアクセス権を確認してください。");
// Followed by the system's error number and creationFailureTail.
inline const QString creationFailureHead = QStringLiteral("保存先のフォルダを作成できませんでした（エラー ");
inline const QString creationFailureTail = QStringLiteral("）。");

} // namespace ostrel::VaultTexts
