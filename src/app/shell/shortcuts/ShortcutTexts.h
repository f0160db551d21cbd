/*
 * The user-facing messages of the shortcut settings: refusals returned by
 * ShortcutManager::registerBinding and the labels KeyRecorder shows while idle, recording or
 * asking for a modifier.
 */
#pragma once

#include <QString>

namespace ostrel::ShortcutTexts {

inline const QString copyPasteReserved
    = QStringLiteral("⌃Cと⌃Vは標準のコピー・貼り付け用です。履歴の呼び出しには⇧⌘Vなどを使ってください。");
inline const QString duplicate = QStringLiteral("他のOstrelの操作と重複しています。");
inline const QString unknownAction = QStringLiteral("登録できません。");
// "このキーは登録できません（" status "）。別の組み合わせを選んでください。"
inline QString refused(int status)
{
    // The center's status number goes into the message as is.
    return QStringLiteral("このキーは登録できません（%1）。別の組み合わせを選んでください。").arg(status);
}

inline const QString recorderPlaceholder = QStringLiteral("クリックして記録");
inline const QString recorderPrompt = QStringLiteral("キーを押す（Escで取消）");
inline const QString recorderNeedsModifier = QStringLiteral("⌘・⌃・⌥を含めてください");
inline const QString recorderAccessibleName = QStringLiteral("ショートカットを記録");

} // namespace ostrel::ShortcutTexts
