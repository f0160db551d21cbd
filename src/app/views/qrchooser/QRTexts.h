#pragma once

#include <QString>

// The user-facing texts of the QR chooser window, used by code and tests alike.
namespace ostrel::QRTexts {

inline const QString windowTitle = QStringLiteral("QRを選択");
// The number of candidates, then this.
inline const QString titleSuffix = QStringLiteral("件のQRが見つかりました");
inline const QString subtitle = QStringLiteral("保存する内容を選んでください。URLは自動で開きません。");
inline const QString choose = QStringLiteral("選択");
inline const QString cancel = QStringLiteral("キャンセル");
inline const QString saveAll = QStringLiteral("すべて保存");

} // namespace ostrel::QRTexts
