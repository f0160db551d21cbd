// The settings window's two libraries start afresh each time they come on
// screen: what was searched, filtered or opened there is gone after another
// page was shown or the window was closed.
#include "app/model/appmodel/AppModel.h"
#include "app/shell/application/AppDelegate.h"
#include "app/views/historylibrary/HistoryLibraryHeader.h"
#include "app/views/historylibrary/HistoryLibraryView.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "app/views/templates/TemplatesView.h"

#include "fixtures/TestShell.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Sets the settings window to `page` through the model's requested page and shows it. It then runs
// queued events so the frame has put that page in place before its widget is read. The cast gives
// null when the page's widget is of another type, and every caller asserts against that.
template <typename Page>
Page *shown(test::Shell &shell, SettingsPage page)
{
    shell.delegate->model()->setRequestedPage(page);
    shell.delegate->showSettings();
    QCoreApplication::processEvents();
    return qobject_cast<Page *>(shell.delegate->settingsFrame()->pageWidget(page));
}

TEST(SettingsLibraries, ThePagesForgetTheirSearchAndFolderWhenLeftOrClosed)
{
    test::Shell shell;
    auto *history = shown<HistoryLibraryView>(shell, SettingsPage::history);
    ASSERT_NE(history, nullptr);
    // The history search gets some text before the page is left, so the next visit shows whether
    // the text was kept.
    history->header()->search()->setText(QStringLiteral("請求書"));
    // Showing the templates page is the page switch that must clear the history search typed just
    // above.
    auto *templates = shown<TemplatesView>(shell, SettingsPage::templates);
    ASSERT_NE(templates, nullptr);
    templates->openFolder(QStringLiteral("未分類"));
    templates->setQuery(QStringLiteral("挨拶"));

    // The page has come back after the templates page was shown, so its search box must be empty
    // again.
    history = shown<HistoryLibraryView>(shell, SettingsPage::history);
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->header()->search()->text().isEmpty()) << "the search survived a page switch";
    // The search is typed again so the window close below is tested on a page that holds a search.
    history->header()->search()->setText(QStringLiteral("請求書"));

    templates = shown<TemplatesView>(shell, SettingsPage::templates);
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(templates->mode(), TemplatesView::Mode::folderList) << "the folder survived a page switch";
    EXPECT_TRUE(templates->searchField()->text().isEmpty());
    templates->openFolder(QStringLiteral("未分類"));

    // Closing the window.
    shell.delegate->settingsWindow()->close();
    // Lets the close be delivered before the window is shown again, so the reset checked next is
    // the one done on closing.
    QCoreApplication::processEvents();
    templates = shown<TemplatesView>(shell, SettingsPage::templates);
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(templates->mode(), TemplatesView::Mode::folderList) << "the folder survived closing the window";
    history = shown<HistoryLibraryView>(shell, SettingsPage::history);
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->header()->search()->text().isEmpty());
    // The window is hidden at the end so it does not stay on screen after the test.
    shell.delegate->settingsWindow()->hide();
}

} // namespace
