/*
 * Page titles double as page ids: pageFor and visibleTitles hide the ai page unless isTest is set.
 */
#include "app/shell/windows/SettingsPages.h"

namespace ostrel::SettingsPages {

const QStringList &titles()
{
    static const QStringList list{
        QStringLiteral("履歴一覧"), QStringLiteral("テンプレート"), QStringLiteral("セットアップ"),
        QStringLiteral("一般"),     QStringLiteral("外観"),         QStringLiteral("ショートカット"),
        QStringLiteral("OCR・QR"),  QStringLiteral("AI連携"),       QStringLiteral("プライバシー"),
        QStringLiteral("権限"),     QStringLiteral("メニューバー"), QStringLiteral("詳細設定"),
        QStringLiteral("アプリ情報"),
    };
    return list;
}

QString pageFor(const QString &requested, bool isTest)
{
    // Example: pageFor(ai, false) and an unknown title both give the first title; pageFor(ai,
    // true) gives ai.
    if (!titles().contains(requested) || (requested == ai && !isTest))
        return titles().first();
    return requested;
}

QStringList visibleTitles(bool isTest)
{
    QStringList list = titles();
    // Removes the one ai entry, leaving twelve titles.
    if (!isTest)
        list.removeAll(ai);
    return list;
}

} // namespace ostrel::SettingsPages
