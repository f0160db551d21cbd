/*
 * Builds a launched AppDelegate over fakes and in-memory stores that live in a temporary
 * directory. The constructor fills in the backends, lets an optional callback replace any of them,
 * and then creates and launches the delegate. The fields keep shared handles to the fakes so a
 * test can script them or inspect them after launch. The shell counts terminating signals, logs
 * capture stops, and lists the messages of the alerts the scripted presenter recorded. The
 * diagnostic log is pointed into the temporary directory for the shell's lifetime.
 */
#pragma once

// A launched shell over fakes, for the tests of the quit guard and the menu
// preview: scripted alerts, and the quits it went through.
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakePointerMonitor.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include "doubles/ScriptedAlertPresenter.h"

#include <QTemporaryDir>

#include <memory>

namespace ostrel::test {

// Field order matters: dir is declared first, so it is destroyed after the delegate and after the
// destructor body has run.
struct Shell {
    QTemporaryDir dir;
    std::shared_ptr<FakeKeySynthesizer> keys = std::make_shared<FakeKeySynthesizer>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakePointerMonitor> pointerMonitor = std::make_shared<FakePointerMonitor>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::unique_ptr<AppDelegate> delegate;
    QStringList log;
    // Counts the delegate's terminating signals, so a test can tell how many quits actually went
    // through.
    int terminations = 0;

    // prepare runs after every default backend is set and before the delegate is built, so it can
    // replace any of them. selfCheck adds the smoke-test argument with a check directory.
    explicit Shell(bool selfCheck = false, const std::function<void(AppDelegate::Backends &)> &prepare = {})
    {
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
        AppDelegate::Backends backends;
        backends.hotKeys = std::make_shared<FakeHotKeyCenter>();
        backends.workspace = workspace;
        backends.keys = keys;
        auto accessibility = std::make_shared<FakeAccessibility>();
        // The fake accessibility is marked trusted, so the shell starts as if the permission had
        // been granted.
        accessibility->trusted = true;
        backends.accessibility = accessibility;
        backends.pasteboard = pasteboard;
        backends.keyStore = std::make_shared<MemoryKeyStore>();
        // Settings go to a file inside the temporary directory, so every shell starts with fresh
        // settings.
        backends.settings = SettingsStore::openFile(dir.path() + QStringLiteral("/settings.conf"));
        backends.scheduler = std::make_shared<QtScheduler>();
        backends.alerts = alerts;
        backends.pointerMonitor = pointerMonitor;
        backends.applicationDirectory = dir.path() + QStringLiteral("/app");
        if (prepare)
            prepare(backends);
        delegate = std::make_unique<AppDelegate>(std::move(backends));
        // This is connected before launch, so a termination raised during the launch is counted
        // too.
        QObject::connect(delegate.get(), &AppDelegate::terminating, [this] { ++terminations; });
        QStringList arguments{QStringLiteral("ostrel")};
        if (selfCheck)
            arguments << QStringLiteral("--smoke-test") << dir.path() + QStringLiteral("/check");
        delegate->launch(LaunchArguments::parse(arguments));
        // This is connected after launch, so only capture stops after the start appear in log.
        QObject::connect(delegate->captures(), &CaptureCoordinator::captureStopped,
                         [this] { log.append(QStringLiteral("capture stopped")); });
    }
    // Clearing the directory before dir is destroyed keeps later diagnostics out of the removed
    // folder.
    ~Shell() { DiagnosticLog::setDirectory(QString()); }

    QStringList alertMessages() const
    {
        QStringList messages;
        // One message is taken per recorded alert, in the order they were shown.
        for (const Alert &alert : alerts->shown)
            messages << alert.message;
        return messages;
    }
};

} // namespace ostrel::test
