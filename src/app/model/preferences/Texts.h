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
