/*
 * Tests SettingsFrame's sidebar and how it makes its pages. Pages come from factories registered
 * with setPageFactory and are built only when first shown. The same widget is reused after that,
 * and the page is built again only after its widget has been deleted. The bool given to the
 * constructor turns on the self-check mode, the only mode that lists and opens the AI page.
 * showPage sets currentPage and emits pageChanged; a page that is not offered falls back to the
 * history page.
 */
#include "app/views/settingsframe/SettingsFrame.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Counts only selectable rows, so rows in the sidebar that cannot be selected are not taken for
// pages.
QStringList sidebarTitles(const SettingsFrame &frame)
{
    QStringList titles;
    for (int row = 0; row < frame.sidebar()->count(); ++row) {
        if (frame.sidebar()->item(row)->flags() & Qt::ItemIsSelectable)
            titles << frame.sidebar()->item(row)->text();
    }
    return titles;
}

TEST(SettingsFrame, SidebarListsThePageTitlesAndTheAIPageOnlyInTheSelfCheckMode)
{
    // The order matters: the titles are compared as a list, not a set.
    const QStringList expected{
        QStringLiteral("履歴一覧"),   QStringLiteral("テンプレート"), QStringLiteral("セットアップ"),
        QStringLiteral("一般"),       QStringLiteral("外観"),         QStringLiteral("ショートカット"),
        QStringLiteral("OCR・QR"),    QStringLiteral("AI連携"),       QStringLiteral("プライバシー"),
        QStringLiteral("権限"),       QStringLiteral("メニューバー"), QStringLiteral("詳細設定"),
        QStringLiteral("アプリ情報"),
    };
    SettingsFrame selfCheck(true);
    EXPECT_EQ(sidebarTitles(selfCheck), expected);
    SettingsFrame normal(false);
    QStringList withoutAI = expected;
    withoutAI.removeAll(QStringLiteral("AI連携"));
    EXPECT_EQ(sidebarTitles(normal), withoutAI);
    // With nothing shown yet, a frame starts on the history page.
    EXPECT_EQ(normal.currentPage(), SettingsPage::history);
}

TEST(SettingsFrame, APageIsMadeOnceWhenFirstShown)
{
    SettingsFrame frame(false);
    int made = 0;
    QPointer<QWidget> madeWidget;
    // The factory counts its calls and keeps a QPointer to its widget, so the test can see both
    // how often it ran and where the widget ended up.
    frame.setPageFactory(SettingsPage::general, [&] {
        ++made;
        auto *widget = new QLabel(QStringLiteral("general"));
        madeWidget = widget;
        return widget;
    });
    EXPECT_EQ(made, 0) << "not made before it is shown";
    // Registering a factory builds nothing; pageWidget is null until the page is first shown.
    EXPECT_EQ(frame.pageWidget(SettingsPage::general), nullptr);

    QSignalSpy changed(&frame, &SettingsFrame::pageChanged);
    frame.showPage(SettingsPage::general);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(frame.currentPage(), SettingsPage::general);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().value<SettingsPage>(), SettingsPage::general);
    ASSERT_NE(frame.pageWidget(SettingsPage::general), nullptr);
    EXPECT_EQ(frame.pageWidget(SettingsPage::general), madeWidget.data());
    // The frame reparents the page's widget into itself.
    EXPECT_TRUE(frame.isAncestorOf(madeWidget));

    // Showing another page and coming back reuses the widget made the first time.
    frame.showPage(SettingsPage::permissions);
    frame.showPage(SettingsPage::general);
    EXPECT_EQ(made, 1) << "made once";
    EXPECT_EQ(frame.currentPage(), SettingsPage::general);
}

TEST(SettingsFrame, APageThatWasDeletedIsMadeAgainWhenShown)
{
    SettingsFrame frame(false);
    int made = 0;
    frame.setPageFactory(SettingsPage::privacy, [&] {
        ++made;
        return new QWidget;
    });
    frame.showPage(SettingsPage::privacy);
    // The widget is deleted behind the frame's back; the frame must notice, and pageWidget reads
    // null.
    delete frame.pageWidget(SettingsPage::privacy);
    EXPECT_EQ(frame.pageWidget(SettingsPage::privacy), nullptr);
    // Moving away and back calls the factory a second time.
    frame.showPage(SettingsPage::history);
    frame.showPage(SettingsPage::privacy);
    EXPECT_EQ(made, 2);
    EXPECT_NE(frame.pageWidget(SettingsPage::privacy), nullptr);
}

TEST(SettingsFrame, AFactorySetForTheShownPageMakesItAtOnce)
{
    SettingsFrame frame(false);
    ASSERT_EQ(frame.currentPage(), SettingsPage::history);
    // The history page is already current, so registering its factory builds it at once rather
    // than waiting for the next showPage.
    frame.setPageFactory(SettingsPage::history, [] { return new QWidget; });
    EXPECT_NE(frame.pageWidget(SettingsPage::history), nullptr);
}

TEST(SettingsFrame, TheAIPageIsNotOpenedOutsideTheSelfCheckMode)
{
    SettingsFrame frame(false);
    frame.showPage(SettingsPage::permissions);
    // Refusing the AI page outside the self-check mode falls back to the history page rather than
    // keeping the permissions page that was shown.
    frame.showPage(SettingsPage::ai);
    EXPECT_EQ(frame.currentPage(), SettingsPage::history);
    SettingsFrame selfCheck(true);
    selfCheck.showPage(SettingsPage::ai);
    EXPECT_EQ(selfCheck.currentPage(), SettingsPage::ai);
}

} // namespace
