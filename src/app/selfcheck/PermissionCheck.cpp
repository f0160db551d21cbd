/*
 * Drives the permissions settings page through a blocked store and back, filling a "permissions"
 * record. verify keeps the current storage error, injects a fixed vault error, and opens a fresh
 * settings window on the permissions page. Its probes then run in order: the blocked page renders
 * with a visible reconnect control; reconnecting through Paths leaves the store idle and still in
 * error; and after the saved error is restored, the page renders again. The one-argument verify
 * reconnects through the model's history store.
 */
#include "app/selfcheck/PermissionCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "core/vault/VaultError.h"

#include <QFileInfo>
#include <QWidget>

namespace ostrel::PermissionCheck {

namespace {

struct Keys : RecordKeys {
    Key blockedScreenRendered{this, "blockedScreenRendered"};
    Key connectedScreenRendered{this, "connectedScreenRendered"};
    Key realAuthenticationPreventedInTest{this, "realAuthenticationPreventedInTest"};
    Key storageFixtureAvailable{this, "storageFixtureAvailable"};
    // Whether this machine granted the permissions says nothing about the application.
    Key actualOSPermissionsGranted{this, "actualOSPermissionsGranted", Expectation::Kind::informational};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// The settings window rendered into "<name>.png": true when a non-empty
// picture was written.
bool render(SelfCheckRun &run, const QString &name)
{
    // A snapshot that was not reported as written fails at once. Otherwise the PNG file must exist
    // and hold at least one byte.
    if (run.snapshot(name, run.shell().settingsWindow()) != SelfCheckRun::Snapshot::written)
        return false;
    const QFileInfo png(run.path(name + QStringLiteral(".png")));
    return png.isFile() && png.size() > 0;
}

} // namespace

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

QJsonObject verify(SelfCheckRun &run)
{
    AppModel &model = run.model();
    return verify(run, {.reconnect = [&model] { model.history().reconnectStorage(); }});
}

QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppModel &model = run.model();
    HistoryStore &history = model.history();
    const Keys &k = keys();
    CheckRecord record(run, QStringLiteral("permissions"), k);

    const std::optional<QString> found = history.storageError();
    history.setStorageErrorForSelfCheck(VaultError::key(-25308).message);
    model.setRequestedPage(SettingsPage::permissions);
    QWidget *window = run.shell().replaceSettingsWindow(windowTitle);
    if (window) {
        window->show();
        // Shown so that it lays out and renders, then lowered behind the other windows.
        window->lower();
    }

    record.probe(k.blockedScreenRendered, [&] {
        // Gives the page 500 ms to react to the injected error before its reconnect control is
        // looked up.
        SelfCheckRun::wait(500);
        // Rendered, and showing the way out: a page that ignores the storage error fails.
        QWidget *current = run.shell().settingsWindow();
        QWidget *reconnect = current ? current->findChild<QWidget *>(reconnectControl) : nullptr;
        const bool blockedRendered = render(run, blockedSnapshot);
        return blockedRendered && reconnect && reconnect->isVisible();
    });

    record.probe(k.realAuthenticationPreventedInTest, [&] {
        if (paths.reconnect)
            paths.reconnect();
        // Passes only when the reconnect has finished (nothing is connecting) and an error is
        // still present.
        return !history.storageConnecting() && history.storageError().has_value();
    });

    history.setStorageErrorForSelfCheck(found);
    record.probe(k.connectedScreenRendered, [&] {
        SelfCheckRun::wait(300);
        return render(run, connectedSnapshot);
    });

    record.put(k.storageFixtureAvailable, !history.storageError().has_value());
    const PermissionController &permissions = model.permissions();
    // Both screen and paste permissions must be granted for this to be true.
    record.put(k.actualOSPermissionsGranted, permissions.screenGranted() && permissions.pasteGranted());
    return record.record();
}

} // namespace ostrel::PermissionCheck
