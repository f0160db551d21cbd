#pragma once

#include "BenchStore.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

namespace ostrel::bench {

// The services of a model whose folder, settings and diagnostics live in `root`:
// the store is the encrypted vault on disk, the desktop is faked, and the
// history keeps up to 1000 clips of any size for ever. The diagnostics folder
// stays set until DiagnosticLog::setDirectory({}).
inline AppModel::Services benchModelServices(const QTemporaryDir &root, std::shared_ptr<Scheduler> scheduler,
                                             std::shared_ptr<Pasteboard> pasteboard)
{
    static const SymmetricKey key = *SymmetricKey::fromBytes(QByteArray(32, 'k'));
    DiagnosticLog::setDirectory(root.filePath(QStringLiteral("diagnostics")));
    auto settings
        = std::shared_ptr<SettingsStore>(SettingsStore::openFile(root.filePath(QStringLiteral("settings.conf"))));
    Preferences preferences;
    preferences.maxCount = 1000;
    preferences.expire = false;
    preferences.maxMiB = 1 << 20;
    settings->savePreferences(preferences);
    settings->setFlag(SettingsStore::captureMigrationKey, true);
    AppModel::Services services;
    services.pasteboard = std::move(pasteboard);
    services.workspace = std::make_shared<FakeWorkspace>();
    services.keys = std::make_shared<FakeKeySynthesizer>();
    auto accessibility = std::make_shared<FakeAccessibility>();
    accessibility->trusted = true;
    services.accessibility = accessibility;
    services.scheduler = std::move(scheduler);
    services.settings = settings;
    services.applicationDirectory = root.filePath(QStringLiteral("Ostrel"));
    services.openStore = vaultStoreOpener(key);
    return services;
}

} // namespace ostrel::bench
