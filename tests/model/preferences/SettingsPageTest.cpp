/*
 * Checks the settings page list: each of the thirteen pages has a non-empty title of its own that
 * fromTitle maps back to it, and the AI page is listed and returned by pageFor only when the flag
 * is true, the history page standing in otherwise.
 */
#include "app/model/preferences/SettingsPage.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace ostrel;

TEST(SettingsPage, EveryPageHasItsOwnTitleAndIsFoundByIt)
{
    const QList<SettingsPage> &pages = SettingsPages::all();
    EXPECT_EQ(pages.size(), 13);
    QSet<QString> titles;
    for (SettingsPage page : pages) {
        const QString text = title(page);
        EXPECT_FALSE(text.isEmpty());
        titles.insert(text);
        EXPECT_EQ(SettingsPages::fromTitle(text), page) << text.toStdString();
    }
    // The set drops duplicates, so equal sizes prove no two pages share a title.
    EXPECT_EQ(titles.size(), pages.size());
    EXPECT_EQ(title(SettingsPage::history), QStringLiteral("履歴一覧"));
    EXPECT_EQ(title(SettingsPage::permissions), QStringLiteral("権限"));
    // Only a whole title matches; a title cut short finds no page.
    EXPECT_FALSE(SettingsPages::fromTitle(QStringLiteral("履歴")).has_value());
}

TEST(SettingsPage, TheAIPageIsOfferedOnlyInTheSelfCheckMode)
{
    EXPECT_EQ(SettingsPages::pageFor(SettingsPage::ai, false), SettingsPage::history);
    EXPECT_EQ(SettingsPages::pageFor(SettingsPage::ai, true), SettingsPage::ai);
    EXPECT_EQ(SettingsPages::pageFor(SettingsPage::about, false), SettingsPage::about);
    EXPECT_FALSE(SettingsPages::visible(false).contains(SettingsPage::ai));
    EXPECT_EQ(SettingsPages::visible(true), SettingsPages::all());
    EXPECT_EQ(SettingsPages::visible(false).size(), 12);
}
