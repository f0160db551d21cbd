#pragma once

#include <QString>

// The user-facing texts of screen capture, used by code and tests alike.
namespace ostrel::CaptureTexts {

inline const QString errorDomain = QStringLiteral("Ostrel.Capture");
inline const QString missingImage = QStringLiteral("画面取得APIが画像を返しませんでした。再度範囲を選択してください。");
inline const QString noDisplays = QStringLiteral("現在、取得できる画面がありません。画面ロック中やユーザー切替中の場合"
                                                 "は、デスクトップへ戻って再度取り込んでください。");
inline const QString invalidSelection = QStringLiteral("選択範囲が無効です。画面内の範囲を選び直してください。");

} // namespace ostrel::CaptureTexts
