#pragma once

#include <QString>

namespace ostrel::PreferencesTexts {

// Reasons a stored settings record cannot be read (never shown in a window; kept
// in the diagnostic log). %1 is the JSON key path, for example "shortcuts.qr.key".
inline const QString notAnObject = QStringLiteral("保存された設定がJSONのオブジェクトではありません。");
inline const QString tooLarge = QStringLiteral("保存された設定が大きすぎます。");
inline const QString missingKey = QStringLiteral("保存された設定に項目「%1」がありません。");
inline const QString wrongType = QStringLiteral("保存された設定の項目「%1」の型が違います。");
inline const QString outOfRange = QStringLiteral("保存された設定の項目「%1」の値が範囲外です。");

} // namespace ostrel::PreferencesTexts

namespace ostrel::SettingsPageTexts {

// The settings window's page titles (the sidebar and the page heading).
inline const QString history = QStringLiteral("履歴一覧");
inline const QString templates = QStringLiteral("テンプレート");
inline const QString setup = QStringLiteral("セットアップ");
inline const QString general = QStringLiteral("一般");
inline const QString appearance = QStringLiteral("外観");
inline const QString shortcuts = QStringLiteral("ショートカット");
inline const QString recognition = QStringLiteral("OCR・QR");
inline const QString ai = QStringLiteral("AI連携");
inline const QString privacy = QStringLiteral("プライバシー");
inline const QString permissions = QStringLiteral("権限");
inline const QString menuBar = QStringLiteral("通知領域");
inline const QString advanced = QStringLiteral("詳細設定");
inline const QString about = QStringLiteral("アプリ情報");

} // namespace ostrel::SettingsPageTexts
