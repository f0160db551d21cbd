#pragma once

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/views/settingspages/SettingsPages.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "doubles/ManualScheduler.h"
#include "doubles/RecordingUrlOpener.h"
#include "doubles/ScriptedAlertPresenter.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::test {

// A real model on fakes, with a temporary settings file that a second store
// can read back, and the alert presenter and scheduler the pages are given.
class PagesFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The agent's endpoint goes in a runtime folder of this test's own: a
        // page that switches the agent on must not listen where the user's
        // running Ostrel does.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QString runtime = dir.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
        settings = std::shared_ptr<SettingsStore>(SettingsStore::openFile(settingsPath()));
        AppModel::Services s;
        s.pasteboard = std::make_shared<MemoryPasteboard>();
        s.workspace = std::make_shared<FakeWorkspace>();
        s.keys = std::make_shared<FakeKeySynthesizer>();
        s.accessibility = std::make_shared<FakeAccessibility>();
        s.scheduler = scheduler;
        s.settings = settings;
        s.keyStore = std::make_shared<MemoryKeyStore>();
        s.alerts = alerts;
        s.applicationDirectory = dir.filePath(QStringLiteral("Ostrel"));
        s.fontAvailable = [](const QString &, double) { return true; };
        model = std::make_unique<AppModel>(std::move(s));
        services.alerts = alerts;
        services.scheduler = scheduler;
        // The model's requests and state, passed on as the shell does.
        AppModel &m = *model;
        services.requests = m.requests();
        services.showPage = [&m](SettingsPage page) { m.setRequestedPage(page); };
        services.shortcutsStatus = [&m] { return m.shortcutsStatus(); };
    }

    PreferenceState &preferences() { return model->preferenceState(); }

    void TearDown() override
    {
        model.reset();
        DiagnosticLog::setDirectory({});
        if (m_savedRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    QString settingsPath() const { return dir.filePath(QStringLiteral("settings.conf")); }

    // The preferences as a fresh store reads them after the model wrote its pending change.
    Preferences stored()
    {
        model->savePendingPreferences();
        auto reopened = SettingsStore::openFile(settingsPath());
        return reopened->loadPreferences();
    }

    // Adds `count` history clips of text.
    void addHistory(int count)
    {
        QList<Clip> clips = model->clips();
        for (int i = 0; i < count; ++i)
            clips.append(Clip::fromText(QStringLiteral("clip %1").arg(i), QString()));
        ASSERT_TRUE(model->commit(clips));
    }

    QTemporaryDir dir;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<SettingsStore> settings;
    std::unique_ptr<AppModel> model;
    SettingsPageServices services;

private:
    QByteArray m_savedRuntime;
};

} // namespace ostrel::test
