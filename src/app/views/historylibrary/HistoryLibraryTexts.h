/*
 * Holds each visible string of the history library as an inline constant, so every translation
 * unit and test shares one definition of each text.
 */
#pragma once

#include <QString>

// The history library's texts, used by its widgets and their tests alike.
namespace ostrel::HistoryLibraryTexts {

// Header.
inline const QString title = QStringLiteral("履歴一覧");
inline const QString captureText = QStringLiteral("文字を取り込む");
inline const QString captureQR = QStringLiteral("QR");
inline const QString clearHistory = QStringLiteral("履歴の一括削除");
inline const QString countSuffix = QStringLiteral("件");
inline const QString searchPlaceholder = QStringLiteral("コピーした内容を検索");
inline const QString kindMenu = QStringLiteral("種類");
inline const QString allKinds = QStringLiteral("すべて");

// Notices.
inline const QString pasteNotice = QStringLiteral("クリックで貼り付けるには：貼り付けを有効にする…");
// Label of the reconnect button, which the page shows only while the store reports a storage
// error.
inline const QString reconnect = QStringLiteral("履歴へ再接続…");

// Lists.
inline const QString backToFolders = QStringLiteral("フォルダへ戻る");
inline const QString previousBatch = QStringLiteral("前の10フォルダ");
inline const QString nextBatch = QStringLiteral("次の10フォルダ");
// An empty list shows notFound while a search query is set and noHistory when none is.
inline const QString notFound = QStringLiteral("見つかりませんでした");
inline const QString noHistory = QStringLiteral("履歴はまだありません");
// The empty list's description; %1 is the display text of the text-capture hot key.
inline const QString emptyDescription = QStringLiteral("⌃Cでコピー、%1で文字を取り込むと、ここに並びます。");
// The same without a text-capture hot key.
inline const QString emptyDescriptionWithoutCapture = QStringLiteral("⌃Cでコピーすると、ここに並びます。");

// Group picker.
inline const QString groupMenu = QStringLiteral("履歴のグループ");
inline const QString previousGroup = QStringLiteral("前のグループ");
inline const QString nextGroup = QStringLiteral("次のグループ");

// Rows.
inline const QString rowHint = QStringLiteral("クリックで元の入力位置へ貼り付け");
inline const QString preview = QStringLiteral("プレビュー");
inline const QString copy = QStringLiteral("コピー");
inline const QString ai = QStringLiteral("AIで処理…");
inline const QString saveAsTemplate = QStringLiteral("テンプレートに保存…");
inline const QString deleteClip = QStringLiteral("削除…");
inline const QString undoDelete = QStringLiteral("削除を取り消す");

// Preview pane.
inline const QString previewTitle = QStringLiteral("内容をプレビュー");
// Shown under previewTitle while no clip is selected.
inline const QString previewHint = QStringLiteral("フォルダを開き、履歴を選ぶと内容を確認できます。");
inline const QString aiButton = QStringLiteral("AI処理");
// Entries of the picture menu, which is built only for clips that carry a picture; the two reading
// entries are disabled while a capture runs or while their recognition switch is off.
inline const QString copyImage = QStringLiteral("画像をコピー");
inline const QString exportPNG = QStringLiteral("PNG出力…");
inline const QString readText = QStringLiteral("文字を読み取る");
inline const QString readQR = QStringLiteral("QRを読み取る");
// The copy button's context menu entry, which copies the clip without its formatting.
inline const QString copyPlain = QStringLiteral("書式なしでコピー");
inline const QString saveToTemplates = QStringLiteral("テンプレートへ保存");
inline const QString deleteButton = QStringLiteral("削除");
// Title of the alert shown when writing a PNG export fails; the error's message is its body and ok
// its only button.
inline const QString exportFailed = QStringLiteral("書き出せませんでした");
inline const QString ok = QStringLiteral("OK");

// Relative dates are written in this locale.
inline constexpr const char *dateLocale = "ja_JP";

} // namespace ostrel::HistoryLibraryTexts
