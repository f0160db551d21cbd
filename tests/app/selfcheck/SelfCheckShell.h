#pragma once

// A shell launched in the self-check mode over fakes, with a self-check run
// on it whose lines are kept instead of printed.
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/selfcheck/SelfCheckAlerts.h"
#include "app/selfcheck/SelfCheckLauncher.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/PaletteController.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakePointerMonitor.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <QFile>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ostrel::test {

struct SelfCheckShell {
    QTemporaryDir dir;
    QString directory = dir.path() + QStringLiteral("/check");
    std::shared_ptr<FakeKeySynthesizer> keys = std::make_shared<FakeKeySynthesizer>();
    std::shared_ptr<SelfCheckAlerts> alerts = std::make_shared<SelfCheckAlerts>();
    std::shared_ptr<FakeHotKeyCenter> hotKeys = std::make_shared<FakeHotKeyCenter>();
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<SelfCheckRun> run;
    QByteArray printed;
    int terminations = 0;

    // `adjust` changes the backends before the shell is made and launched (a
    // real link fetcher, a recognition, a workspace).
    explicit SelfCheckShell(QStringList extra = {}, const QString &folder = {},
                            const std::function<void(AppDelegate::Backends &)> &adjust = {})
    {
        if (!folder.isEmpty())
            directory = folder;
        AppDelegate::Backends backends;
        backends.hotKeys = hotKeys;
        backends.workspace = std::make_shared<FakeWorkspace>();
        backends.keys = keys;
        backends.accessibility = std::make_shared<FakeAccessibility>();
        backends.pasteboard = std::make_shared<MemoryPasteboard>();
        backends.keyStore = std::make_shared<MemoryKeyStore>();
        backends.settings = SettingsStore::openNone();
        backends.scheduler = std::make_shared<QtScheduler>();
        backends.alerts = alerts;
        backends.pointerMonitor = std::make_shared<FakePointerMonitor>();
        if (adjust)
            adjust(backends);
        delegate = std::make_unique<AppDelegate>(std::move(backends));
        QObject::connect(delegate.get(), &AppDelegate::terminating, [this] { ++terminations; });
        QStringList arguments{QStringLiteral("ostrel"), QStringLiteral("--smoke-test"), directory};
        arguments += extra;
        delegate->launch(LaunchArguments::parse(arguments));
        run = std::make_unique<SelfCheckRun>(*delegate, directory, arguments,
                                             SelfCheckLauncher::counters(*delegate, keys));
        run->print = [this](const QByteArray &bytes) { printed += bytes; };
    }
    ~SelfCheckShell()
    {
        run.reset();
        delegate.reset();
        DiagnosticLog::setDirectory(QString());
    }

    AppModel &model() const { return *delegate->model(); }
    // How many printed lines contain `text`.
    int lines(const QByteArray &text) const
    {
        int count = 0;
        for (const QByteArray &line : printed.split('\n'))
            count += line.contains(text) ? 1 : 0;
        return count;
    }
};

// The keys of `keys` whose value is false; a key that is not a Boolean fails the test.
inline QStringList falseKeys(const QJsonObject &record, const QStringList &keys)
{
    QStringList found;
    for (const QString &key : keys) {
        if (!record.value(key).isBool())
            ADD_FAILURE() << key.toStdString() << " is not a Boolean";
        else if (!record.value(key).toBool())
            found << key;
    }
    return found;
}

// Makes an empty regular file at `path` (where a folder is expected).
inline bool emptyFileAt(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace ostrel::test
