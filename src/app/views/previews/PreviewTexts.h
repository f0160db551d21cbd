/*
 * Holds the fixed Japanese interface strings shared by the preview widgets and the preview panel.
 * They are inline constants, so each one is a single object across translation units, and the
 * widgets use them for labels, tooltips, accessible names and action names alike.
 */
#pragma once

#include <QString>

// The texts of the clip previews and the preview panel.
namespace ostrel::PreviewTexts {

// CompactPreview::titleOf uses this as the title of an unnamed SVG.
inline const QString svgTitle = QStringLiteral("SVG画像");
inline const QString svgPicker = QStringLiteral("SVGの表示");
inline const QString svgPicture = QStringLiteral("画像");
inline const QString svgCode = QStringLiteral("コード");
inline const QString svgSimplified
    = QStringLiteral("表示に不要な動作・外部参照を省いています。コピーするSVGは原本です。");
inline const QString svgFailed = QStringLiteral("このSVGを描画できませんでした。コード表示で確認できます。");
inline const QString svgLoading = QStringLiteral("SVGを読み込み中…");
inline const QString fileNote
    = QStringLiteral("ファイル参照です。原本を移動・削除すると使用できなくなる場合があります。");
inline const QString imagePreview = QStringLiteral("画像プレビュー");
// refresh swaps between this and centerZoomOff by state; the text is also the accessible action
// name.
inline const QString centerZoom = QStringLiteral("中心を拡大");
inline const QString centerZoomOff = QStringLiteral("中心の拡大を解除");
inline const QString zoomOut = QStringLiteral("拡大率を下げる");
inline const QString zoomIn = QStringLiteral("拡大率を上げる");
// Appended to the zoom number for the visible label, for example "2×".
inline const QString zoomSuffix = QStringLiteral("×");
// Appended to the zoom number for the label's accessible name instead of the × sign.
inline const QString zoomSpoken = QStringLiteral("倍");
inline const QString emptyTitle = QStringLiteral("項目を選択");
// Used as both the tooltip and the accessible name of the card's close button.
inline const QString closePreview = QStringLiteral("プレビューを閉じる");
inline const QString copy = QStringLiteral("コピー");
inline const QString paste = QStringLiteral("貼り付け");
inline const QString saveTemplate = QStringLiteral("テンプレートに保存");
inline const QString askAI = QStringLiteral("AIに相談");

} // namespace ostrel::PreviewTexts
