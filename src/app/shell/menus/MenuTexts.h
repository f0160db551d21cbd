/*
 * Japanese labels for the shell's native menus and status item, with small formatters for labels
 * that carry a count, a version or the application's name.
 */
#pragma once

#include <QString>

namespace ostrel::MenuTexts {

inline const QString openHistory = QStringLiteral("履歴一覧を開く…");
inline const QString openTemplates = QStringLiteral("テンプレート一覧を開く…");
inline const QString newTemplate = QStringLiteral("テンプレートを作成…");
inline const QString history = QStringLiteral("履歴");
// The count goes inside full-width parentheses: 3 gives "テンプレートから貼り付け（3件）".
inline QString pasteFromTemplates(qsizetype count)
{
    return QStringLiteral("テンプレートから貼り付け（%1件）").arg(count);
}
inline const QString resetHistory = QStringLiteral("履歴をリセット…");
inline const QString captureText = QStringLiteral("画面の文字を取り込む…");
inline const QString captureQR = QStringLiteral("QR・バーコードを取り込む…");
inline const QString captureColor = QStringLiteral("画面の色をコピー…");
inline const QString captureImage = QStringLiteral("範囲を画像としてコピー…");
inline const QString settings = QStringLiteral("設定…");
// The version is inserted as given, inside full-width parentheses before the ellipsis.
inline QString updateAvailable(const QString &version)
{
    return QStringLiteral("アップデートがあります（%1）…").arg(version);
}
inline const QString checkForUpdates = QStringLiteral("アップデートを確認…");
// The display name is prefixed unescaped; the menu code doubles any ampersand in it before use.
inline QString quit(const QString &displayName) { return displayName + QStringLiteral("を終了"); }

inline const QString noHistory = QStringLiteral("履歴はまだありません");
// Names without an ellipsis title a submenu; the ones ending in "…" are the items that open that
// submenu in the parent menu.
inline const QString earlierHistoryMenu = QStringLiteral("以前の履歴");
inline const QString earlierHistoryItem = QStringLiteral("以前の履歴…");
inline const QString noTemplates = QStringLiteral("テンプレートはまだありません");
// Example: folder "A" holding 5 templates gives "A（5件）".
inline QString folderItem(const QString &folder, qsizetype count)
{
    return folder + QStringLiteral("（%1件）").arg(count);
}
inline const QString nextFoldersMenu = QStringLiteral("次のフォルダ");
inline const QString nextFoldersItem = QStringLiteral("次のフォルダ…");
inline const QString nextTemplatesMenu = QStringLiteral("次のテンプレート");
inline const QString nextTemplatesItem = QStringLiteral("次のテンプレート…");
inline const QString svgImage = QStringLiteral("SVG画像");

// The quick palette's action menu.
inline const QString paste = QStringLiteral("貼り付け");
inline const QString copy = QStringLiteral("コピー");
inline const QString preview = QStringLiteral("プレビュー");
inline const QString saveTemplate = QStringLiteral("テンプレートに保存…");

// Carries its own leading space and dash.
inline const QString statusTooltipSuffix = QStringLiteral(" — 履歴を開く");

} // namespace ostrel::MenuTexts
