// The permissions page of the settings window: the recovery blocks over the
// model's storage state and the permission controller.
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsPage.h"
#include "app/shell/application/AppDelegate.h"
#include "app/views/permissions/PermissionRecoveryView.h"
#include "app/views/settingsframe/SettingsFrame.h"

#include "TestShell.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Fixture that shows the settings window on the permissions page, over a model holding three
// clips, with process starts recorded.
struct Page {
    test::Shell shell;
    QStringList starts;
    PermissionRecoveryView *view = nullptr;

    Page()
    {
        QList<Clip> clips;
        for (int n = 0; n < 3; ++n)
            clips.append(Clip::fromText(QStringLiteral("clip %1").arg(n), QString()));
        shell.delegate->model()->commit(clips);
        // The relaunch starts no real program; each program name is recorded and reported as
        // started.
        shell.delegate->startProcess = [this](const QString &program, const QStringList &) {
            starts.append(program);
            return true;
        };
        shell.delegate->model()->setRequestedPage(SettingsPage::permissions);
        shell.delegate->showSettings();
        // The recovery view may be a child of the page or the page itself; it stays null when
        // neither, which each test asserts on.
        QWidget *page = shell.delegate->settingsFrame()->pageWidget(SettingsPage::permissions);
        view = page ? page->findChild<PermissionRecoveryView *>() : nullptr;
        if (!view && page)
            view = qobject_cast<PermissionRecoveryView *>(page);
    }
    ~Page()
    {
        // Hides the settings window, if one was made, when the fixture ends.
        if (QWidget *window = shell.delegate->settingsWindow())
            window->hide();
    }
    template <typename T>
    T *find(const char *name) const
    {
        // Looks up a control by object name inside the view only; the result is null when no child
        // has that name.
        return view->findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace

TEST(PermissionPage, TheSettingsWindowsPermissionsPageShowsTheConnectedStoreWithItsCounts)
{
    Page page;
    ASSERT_NE(page.view, nullptr) << "no recovery blocks on the permissions page";
    EXPECT_TRUE(page.find<QLabel>("Ostrel.permissions.storageStatus")->text().endsWith(QStringLiteral("接続済み")));
    // The three clips committed by the fixture count as history, and no templates were added.
    EXPECT_EQ(page.find<QLabel>("Ostrel.permissions.storageCounts")->text(),
              QStringLiteral("履歴 3件 · テンプレート 0件"));
    EXPECT_FALSE(page.find<QLabel>("Ostrel.permissions.storageError")->isVisible());
    // Posting keys works on this display: no button to ask for it.
    EXPECT_EQ(page.find<QLabel>("Ostrel.permissions.pasteState")->text(), QStringLiteral("許可済み"));
    EXPECT_FALSE(page.find<QPushButton>("Ostrel.permissions.pasteButton")->isVisible());
    // No button opens settings panes this desktop does not have.
    for (const QPushButton *button : page.view->findChildren<QPushButton *>())
        EXPECT_NE(button->text(), QStringLiteral("システム設定を開く"));
    for (const QLabel *label : page.view->findChildren<QLabel *>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("macOS"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("Keychain"))) << label->text().toStdString();
    }
}

TEST(PermissionPage, TheRelaunchButtonRunsTheRelaunch)
{
    Page page;
    ASSERT_NE(page.view, nullptr);
    QPushButton *restart = page.find<QPushButton>("Ostrel.permissions.restart");
    ASSERT_NE(restart, nullptr);
    EXPECT_EQ(restart->text(), QStringLiteral("Ostrelを再起動して確認"));
    EXPECT_TRUE(restart->isEnabled());
    restart->click();
    // Clicking relaunch should start /bin/sh through the recording hook exactly once, and the
    // shell should record one termination.
    EXPECT_EQ(page.starts, QStringList{QStringLiteral("/bin/sh")});
    EXPECT_EQ(page.shell.terminations, 1);
}
