#pragma once

#include <QString>

namespace ostrel::AgentTexts {

// Status lines of the template agent integration.
inline const QString statusNotConfigured = QStringLiteral("未接続");
inline const QString statusListening = QStringLiteral("接続待ち・テンプレートのみ");
inline const QString statusStartFailed
    = QStringLiteral("接続を開始できません。別のOstrelを終了し、再度有効にしてください。");
inline const QString statusDisabled = QStringLiteral("無効");
// The notice when the socket folder is not this user's private folder (another
// user created it first, or it is a link).
inline const QString unsafeFolderNotice
    = QStringLiteral("ソケットのフォルダが安全でないため、テンプレート連携を開始できません。");

// Notices of the skill installer.
inline const QString skillMissing
    = QStringLiteral("アプリにSkillが同梱されていません。最新版をインストールしてください。");
inline const QString skillInstalled
    = QStringLiteral("登録しました。新しいタスクで「Ostrelにテンプレートを登録して」と依頼できます。");
inline const QString skillFailed = QStringLiteral("Skillを登録できませんでした。保存先の権限を確認してください。");
inline QString skillAlreadyInstalled(const QString &agent)
{
    return QStringLiteral("登録済みです。") + agent + QStringLiteral("で新しいタスクから利用できます。");
}
inline const QString claudeCode = QStringLiteral("Claude Code");
inline const QString codex = QStringLiteral("Codex");

} // namespace ostrel::AgentTexts
