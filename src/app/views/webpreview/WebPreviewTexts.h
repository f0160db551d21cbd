/*
 * Japanese texts for the web previews, one inline QString constant each, so every translation unit
 * that includes the header shares one object per text. They fall into three groups: the frame and
 * live page, the snapshot outcomes, and the link card and first view.
 */
#pragma once

#include <QString>

// The texts of the web previews.
namespace ostrel::WebPreviewTexts {

// The header's fallback label when the clip's address has no host.
inline const QString website = QStringLiteral("Webサイト");
// Used both as tooltip and as accessible name of the "↗" button, so a screen reader gets the same
// words as the tooltip.
inline const QString openInBrowser = QStringLiteral("ブラウザで開く");
// Only shown outside the inline form, where the frame has its close button.
inline const QString closePreview = QStringLiteral("プレビューを閉じる");
inline const QString previewOff = QStringLiteral("Webプレビューはオフです");
inline const QString cannotPreview = QStringLiteral("このURLはプレビューできません");
inline const QString webPage = QStringLiteral("Webページ");
inline const QString loadInline = QStringLiteral("ページをプレビュー");
inline const QString hoverHint = QStringLiteral("ここにカーソルを移すと読み込みます。");
inline const QString pageLoading = QStringLiteral("ページを読み込み中…");
inline const QString pageFailed = QStringLiteral("ページを表示できません");
inline const QString reload = QStringLiteral("再読み込み");
// The copy and paste buttons use these two texts; paste reuses the copy path with the paste option
// set.
inline const QString copy = QStringLiteral("コピー");
inline const QString paste = QStringLiteral("貼り付け");

} // namespace ostrel::WebPreviewTexts

namespace ostrel::WebPreviewTexts {

// The snapshot outcomes, one text per way a snapshot can end: refused, timed out, failed before or
// after the page, engine unavailable, ended, blank.
inline const QString snapshotRefused = QStringLiteral("このURLはプレビューできません。");
inline const QString snapshotTimedOut = QStringLiteral("ページの取得が時間内に完了しませんでした。");
// Differs from snapshotFailed by saying the browser may still open the page.
inline const QString snapshotFailedBeforePage
    = QStringLiteral("ページを取得できませんでした。ブラウザでは開ける場合があります。");
inline const QString snapshotFailed = QStringLiteral("ページを取得できませんでした。");
// The web engine (the module that draws pages) could not be started: no page was asked for.
inline const QString snapshotEngineUnavailable
    = QStringLiteral("Webエンジンを起動できませんでした。リンクカードまたはブラウザで確認できます。");
inline const QString snapshotEnded = QStringLiteral("ページの読み込みが終了しました。もう一度取得できます。");
inline const QString snapshotBlank
    = QStringLiteral("ページの表示が準備できませんでした。リンクカードまたはブラウザで確認できます。");

} // namespace ostrel::WebPreviewTexts

namespace ostrel::WebPreviewTexts {

// The link card and first-view texts: labels, progress messages, the buttons that switch between
// card and first view, and the artwork states.
inline const QString firstViewLabel = QStringLiteral("ページのファーストビュー");
inline const QString firstViewCaption = QStringLiteral("ファーストビュー · ログイン情報なしで取得");
inline const QString linkLoading = QStringLiteral("リンクカードを取得中…");
inline const QString snapshotLoading = QStringLiteral("ページを画像にしています…");
inline const QString stop = QStringLiteral("中止");
inline const QString fetchCard = QStringLiteral("OGPを取得");
inline const QString takeFirstView = QStringLiteral("ファーストビューを取得");
inline const QString backToCard = QStringLiteral("リンクカードに戻す");
inline const QString artworkLabel = QStringLiteral("OGP画像");
inline const QString artworkLoading = QStringLiteral("OGP画像を読み込み中…");
inline const QString noArtwork = QStringLiteral("このページのOGP画像は取得できません");

} // namespace ostrel::WebPreviewTexts
