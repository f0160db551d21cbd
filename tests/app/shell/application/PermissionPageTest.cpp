// The permissions page of the settings window: the recovery blocks over the
// model's storage state and the permission controller.
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/model/preferences/SettingsPage.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/permissions/PermissionRecoveryView.h"
#include "app/views/settingsframe/SettingsFrame.h"

#include "core/vault/Vault.h"
#include "core/vault/VaultKeyStore.h"
#include "fixtures/TestShell.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Fixture for the permissions page. It builds a shell whose model holds three text clips and swaps
// the quit guard's process starter for a recorder. It then opens the settings window on the
// permissions page and keeps a pointer to the recovery view. `view` stays null when neither the
// page nor a child of it is a `PermissionRecoveryView`, so each test asserts it before calling
// `find`.
struct Page {
    test::Shell shell;
    QStringList starts;
    PermissionRecoveryView *view = nullptr;

    Page()
    {
        // Three clips are committed so the storage counts line has a known history count of 3 to
        // show.
        QList<Clip> clips;
        for (int n = 0; n < 3; ++n)
            clips.append(Clip::fromText(QStringLiteral("clip %1").arg(n), QString()));
        shell.delegate->model()->commit(clips);
        // The starter lambda keeps only the program name and reports success, so a relaunch spawns
        // nothing and tests can read `starts` afterwards. It captures `this`, so it relies on the
        // `Page` outliving every relaunch a test triggers.
        shell.delegate->quitGuard().setProcessStarter([this](const QString &program, const QStringList &) {
            starts.append(program);
            return true;
        });
        // The requested page is set on the model before `showSettings`, and the frame is then
        // asked for that same page's widget.
        shell.delegate->model()->setRequestedPage(SettingsPage::permissions);
        shell.delegate->showSettings();
        QWidget *page = shell.delegate->settingsFrame()->pageWidget(SettingsPage::permissions);
        // The recovery view may sit inside the page widget or be the page widget itself. The child
        // search is tried first and the cast only when nothing was found.
        view = page ? page->findChild<PermissionRecoveryView *>() : nullptr;
        if (!view && page)
            view = qobject_cast<PermissionRecoveryView *>(page);
    }
    // Hides the settings window if the delegate made one, so a shown window is not left up when
    // the fixture ends.
    ~Page()
    {
        if (QWidget *window = shell.delegate->settingsWindow())
            window->hide();
    }
    // Looks a widget up by object name among the view's descendants and returns null when none
    // matches. It needs `view` to be non-null.
    template <typename T>
    T *find(const char *name) const
    {
        return view->findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace

TEST(PermissionPage, TheSettingsWindowsPermissionsPageShowsTheConnectedStoreWithItsCounts)
{
    Page page;
    ASSERT_NE(page.view, nullptr) << "no recovery blocks on the permissions page";
    // The counts line reads 3 history entries, from the fixture's three clips, and 0 templates,
    // since none were made.
    EXPECT_TRUE(page.find<QLabel>("Ostrel.permissions.storageStatus")->text().endsWith(QStringLiteral("接続済み")));
    EXPECT_EQ(page.find<QLabel>("Ostrel.permissions.storageCounts")->text(),
              QStringLiteral("履歴 3件 · テンプレート 0件"));
    // With storage open and every record readable, both the error line and the unopened-records
    // line stay hidden.
    EXPECT_FALSE(page.find<QLabel>("Ostrel.permissions.storageError")->isVisible());
    EXPECT_FALSE(page.find<QLabel>("Ostrel.permissions.unopenedRecords")->isVisible());
    // Posting keys works on this display: no button to ask for it.
    EXPECT_EQ(page.find<QLabel>("Ostrel.permissions.pasteState")->text(), QStringLiteral("使用可能"));
    // The paste state reads usable, so the button that asks for posting keys is not shown at all.
    EXPECT_FALSE(page.find<QPushButton>("Ostrel.permissions.pasteButton")->isVisible());
    // No button opens settings panes this desktop does not have.
    for (const QPushButton *button : page.view->findChildren<QPushButton *>())
        EXPECT_NE(button->text(), QStringLiteral("システム設定を開く"));
    // Nothing is granted on this desktop, and the program's own path says nothing
    // about what it may do.
    const QString foreign[]
        = {QStringLiteral("macOS"),    QStringLiteral("Keychain"),    QStringLiteral("アクセシビリティ"),
           QStringLiteral("画面収録"), QStringLiteral("許可済み"),    QStringLiteral("許可が必要"),
           QStringLiteral("状態API"),  QStringLiteral("システム設定")};
    // The labels and buttons of the whole page are checked too, not only those of the recovery
    // view. When the view is the page itself, the same widget is simply checked twice.
    QWidget *whole = page.shell.delegate->settingsFrame()->pageWidget(SettingsPage::permissions);
    for (const QWidget *shown : {static_cast<QWidget *>(page.view), whole}) {
        for (const QLabel *label : shown->findChildren<QLabel *>()) {
            for (const QString &word : foreign)
                EXPECT_FALSE(label->text().contains(word)) << label->text().toStdString();
            // No label may show the directory the running program was started from.
            EXPECT_FALSE(label->text().contains(QCoreApplication::applicationDirPath())) << label->text().toStdString();
        }
        for (const QPushButton *button : shown->findChildren<QPushButton *>())
            for (const QString &word : foreign)
                EXPECT_FALSE(button->text().contains(word)) << button->text().toStdString();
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
    // The click goes through the quit guard's relaunch. The recording starter sees "/bin/sh"
    // exactly once, and the shell counts one termination.
    restart->click();
    EXPECT_EQ(page.starts, QStringList{QStringLiteral("/bin/sh")});
    EXPECT_EQ(page.shell.terminations, 1);
}

// Records that cannot be opened are named on the storage line; the others are
// there as usual.
TEST(PermissionPage, TheStorageLineNamesRecordsThatCouldNotBeOpened)
{
    QTemporaryDir dir;
    // Diagnostics go into the temporary directory for this test only; the directory is cleared
    // again at the end.
    DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
    const QString folder = dir.filePath(QStringLiteral("Ostrel"));
    // The key is stored in the memory key store under the current service and account, so the
    // model opened below finds this key and not another.
    const SymmetricKey key = *SymmetricKey::random();
    auto keyStore = std::make_shared<MemoryKeyStore>();
    keyStore->setItem(VaultKeyStore::currentService, VaultKeyStore::account, key.bytes());
    {
        QList<Clip> clips;
        for (int n = 0; n < 3; ++n)
            clips.append(Clip::fromText(QStringLiteral("clip %1").arg(n), QString()));
        // The braces end both vault handles before the model opens the same folder.
        auto vault = Vault::open(folder, key, false, nullptr);
        ASSERT_TRUE(vault && (*vault)->apply(clips, {}));
        // Two records this key cannot open.
        auto foreign = Vault::open(folder, *SymmetricKey::random(), false, nullptr);
        ASSERT_TRUE(
            foreign
            && (*foreign)->apply(
                {Clip::fromText(QStringLiteral("a"), QString()), Clip::fromText(QStringLiteral("b"), QString())}, {}));
    }
    AppModel::Services services;
    services.keyStore = keyStore;
    services.applicationDirectory = folder;
    auto accessibility = std::make_shared<FakeAccessibility>();
    services.accessibility = accessibility;
    AppModel model(std::move(services));
    // Records that cannot be decrypted do not count as a storage error; the model opens normally.
    ASSERT_FALSE(model.storageError());
    // The view is built straight from the model's permission recovery model, without the settings
    // window.
    PermissionRecoveryView view(permissionRecoveryModel(model));
    view.show();
    const auto *line = view.findChild<QLabel *>(QStringLiteral("Ostrel.permissions.unopenedRecords"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // Of the five records, the two foreign ones are counted as unopened, while the counts line
    // still shows the three history entries the key can open.
    EXPECT_EQ(line->text(), QStringLiteral("開けない記録が2件あります。ほかの履歴は使えます。"));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("Ostrel.permissions.storageCounts"))->text(),
              QStringLiteral("履歴 3件 · テンプレート 0件"));
    DiagnosticLog::setDirectory(QString());
}
