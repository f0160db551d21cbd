#pragma once

#include <QString>

// The user-facing texts of the clip model, used by code and tests alike.
namespace ostrel::ClipTexts {

inline const QString kindText = QStringLiteral("文章");
inline const QString kindImage = QStringLiteral("画像");
inline const QString kindURL = QStringLiteral("URL");
inline const QString kindColor = QStringLiteral("色");
inline const QString kindQR = QStringLiteral("QR");
inline const QString kindFile = QStringLiteral("ファイル");

inline const QString svgTitle = QStringLiteral("SVG画像");
inline const QString svgKind = QStringLiteral("SVG");
inline const QString pdfKind = QStringLiteral("PDF");

// Group labels: "1–20件" (an en dash and 件, no spaces), "0件" when empty.
inline const QString countSuffix = QStringLiteral("件");
inline const QString rangeDash = QStringLiteral("\u2013");

inline const QString decodeFailed = QStringLiteral("クリップのデータを読み込めませんでした。");

} // namespace ostrel::ClipTexts
