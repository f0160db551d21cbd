#pragma once

#include <QString>

// The user-facing texts of recognition, used by the code and its tests.
namespace ostrel::RecognitionTexts {

inline const QString imageTooLarge = QStringLiteral("選択範囲が大きすぎます。文字の周囲を小さく囲んでください。");
inline const QString unsupportedLanguage = QStringLiteral("指定された認識言語には対応していません。");
inline const QString textTooLarge = QStringLiteral("認識した文字が保存上限を超えました。範囲を分けてください。");
inline const QString unreadableImage
    = QStringLiteral("文字認識用の画像を準備できませんでした。範囲を選び直してください。");
inline const QString timedOut
    = QStringLiteral("文字認識が時間内に完了しませんでした。範囲を小さくして再試行してください。");
inline const QString notCompleted = QStringLiteral("文字認識を完了できませんでした。範囲を選び直してください。");

// Sources of recognised clips.
inline const QString qrSource = QStringLiteral("QR読取");
inline const QString barcodeSource = QStringLiteral("バーコード読取");

} // namespace ostrel::RecognitionTexts
