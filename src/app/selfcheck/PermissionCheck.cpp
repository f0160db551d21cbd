#include "app/selfcheck/PermissionCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "core/vault/VaultError.h"

#include <QFileInfo>
#include <QWidget>

namespace ostrel::PermissionCheck {

namespace {

// The settings window rendered into "<name>.png": true when a non-empty
// picture was written.
bool render(SelfCheckRun &run, const QString &name)
{
    if (run.snapshot(name, run.shell().settingsWindow()) != SelfCheckRun::Snapshot::written)
        return false;
    const QFileInfo png(run.path(name + QStringLiteral(".png")));
    return png.isFile() && png.size() > 0;
}

} // namespace

QJsonObject verify(SelfCheckRun &run)
{
    AppModel &model = run.model();
    return verify(run, {.reconnect = [&model] { model.history().reconnectStorage(); }});
}

QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppModel &model = run.model();
    HistoryStore &history = model.history();
    const auto step = [&run](const char *name) { run.step(QStringLiteral("permissions"), QString::fromLatin1(name)); };
    QJsonObject record;

    const std::optional<QString> found = history.storageError();
    history.setStorageErrorForSelfCheck(VaultError::key(-25308).message);
    model.setRequestedPage(SettingsPage::permissions);
    QWidget *window = run.shell().replaceSettingsWindow(windowTitle);
    if (window) {
        window->show();
        window->lower();
    }

    step("blockedScreenRendered");
    SelfCheckRun::wait(500);
    // Rendered, and showing the way out: a page that ignores the storage error fails.
    QWidget *current = run.shell().settingsWindow();
    QWidget *reconnect = current ? current->findChild<QWidget *>(reconnectControl) : nullptr;
    const bool blockedRendered = render(run, blockedSnapshot);
    record.insert(QStringLiteral("blockedScreenRendered"), blockedRendered && reconnect && reconnect->isVisible());

    step("realAuthenticationPreventedInTest");
    if (paths.reconnect)
        paths.reconnect();
    record.insert(QStringLiteral("realAuthenticationPreventedInTest"),
                  !history.storageConnecting() && history.storageError().has_value());

    history.setStorageErrorForSelfCheck(found);
    step("connectedScreenRendered");
    SelfCheckRun::wait(300);
    record.insert(QStringLiteral("connectedScreenRendered"), render(run, connectedSnapshot));

    record.insert(QStringLiteral("storageFixtureAvailable"), !history.storageError().has_value());
    const PermissionController &permissions = model.permissions();
    record.insert(QStringLiteral("actualOSPermissionsGranted"),
                  permissions.screenGranted() && permissions.pasteGranted());
    return record;
}

} // namespace ostrel::PermissionCheck
