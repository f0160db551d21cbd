/*
 * Holds every user-visible string of the quick palette and its clip rows, as inline constants
 * shared by all files that include this header. Some are pieces that the code joins with other
 * text, not whole sentences.
 */
#pragma once

#include <QString>

// The texts of the quick palette and its rows.
namespace ostrel::PaletteTexts {

inline const QString displayName = QStringLiteral("Ostrel");
// Tooltip form of the settings button; the plain settings text below is what assistive technology
// reads instead.
inline const QString settingsHelp = QStringLiteral("設定 ⌃,");
inline const QString settings = QStringLiteral("設定");
// Appended to counts in the count label, and removed from grouping labels wherever a group is
// named in a row or on the back button.
inline const QString countSuffix = QStringLiteral("件");
inline const QString searchPlaceholder = QStringLiteral("検索");
inline const QString historyScope = QStringLiteral("履歴 ⌃1");
inline const QString templateScope = QStringLiteral("テンプレート ⌃2");
// Appended to the back button's text to make its accessible name.
inline const QString backSuffix = QStringLiteral("から戻る");
inline const QString storageTitle = QStringLiteral("履歴の保存領域へ接続が必要です");
// Shown on the reconnect button, disabled, while a connection is under way; storageReconnect is
// the label otherwise.
inline const QString storageWaiting = QStringLiteral("認証を待っています…");
inline const QString storageReconnect = QStringLiteral("保存済みの履歴へ再接続…");
inline const QString storageCheck = QStringLiteral("権限と接続を確認");
inline const QString emptyHistory = QStringLiteral("まだ項目がありません");
inline const QString noMatches = QStringLiteral("見つかりませんでした");
inline const QString previousPage = QStringLiteral("前のページ");
inline const QString previousPageHelp = QStringLiteral("前のページ ⌥↑");
inline const QString nextPage = QStringLiteral("次のページ");
inline const QString nextPageHelp = QStringLiteral("次のページ ⌥↓");
inline const QString hints = QStringLiteral("↑↓ 選択  ↵ 貼り付け  ⌃F 検索");
inline const QString actionsMenu = QStringLiteral("操作メニュー");
// The trailing spaces separate the title from the hot key text that the actions menu appends to
// these two items.
inline const QString captureText = QStringLiteral("画面の文字をコピー…  ");
inline const QString captureQR = QStringLiteral("QRを読み取る…  ");
inline const QString clearHistory = QStringLiteral("履歴を削除…");
inline const QString openHistory = QStringLiteral("履歴一覧を開く");
inline const QString editTemplates = QStringLiteral("テンプレートを編集…");
inline const QString settingsItem = QStringLiteral("設定…");
// Joined after displayName to make the quit item's title.
inline const QString quitSuffix = QStringLiteral("を終了");

// Rows.
inline const QString svgTitle = QStringLiteral("SVG画像");
// Starts with a separator because it is appended directly to the template's folder name.
inline const QString emptyTemplateSubtitle = QStringLiteral(" · 未入力 — クリックして編集");
// Accessible descriptions: the first for empty templates, the second for every other row.
inline const QString hintEdit = QStringLiteral("本文を編集");
inline const QString hintPaste = QStringLiteral("元のアプリの入力位置に貼り付け");
inline const QString copy = QStringLiteral("コピー");
inline const QString copyPlain = QStringLiteral("プレーンテキストでコピー");
inline const QString aiProcess = QStringLiteral("AIで処理…");
inline const QString preview = QStringLiteral("プレビュー");
// Chosen over saveTemplate when the clip is already a template.
inline const QString editTemplate = QStringLiteral("テンプレートを編集…");
inline const QString saveTemplate = QStringLiteral("テンプレートに保存…");
inline const QString remove = QStringLiteral("削除…");

} // namespace ostrel::PaletteTexts
