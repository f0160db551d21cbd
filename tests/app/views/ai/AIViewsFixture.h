#pragma once

#include "AIDoubles.h"

#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "app/model/ai/AIKeyStore.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/views/ai/AIWindowController.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::test {

// A real model on fakes in a temporary folder: in the self-check mode (the AI
// controller refuses every key and launch), or in the normal mode with the AI
// feature on scripted doubles (a stored key per provider, a launcher that
// knows ChatGPT).
class AIViewsFixture : public ::testing::Test {
public:
    void makeModel(bool selfCheck)
    {
        ASSERT_TRUE(dir.isValid());
        DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
        keyStore->setItem(AIKeyStore::service, QStringLiteral("openai"), QByteArrayLiteral("sk-stored-o"));
        keyStore->setItem(AIKeyStore::service, QStringLiteral("anthropic"), QByteArrayLiteral("sk-stored-a"));
        launcher->byId.insert(
            QStringLiteral("com.openai.chat.desktop"),
            DesktopApplication{QStringLiteral("/apps/com.openai.chat.desktop"), QStringLiteral("ChatGPT")});
        AppModel::Services s;
        s.pasteboard = pasteboard;
        s.workspace = std::make_shared<FakeWorkspace>();
        s.keys = std::make_shared<FakeKeySynthesizer>();
        s.accessibility = std::make_shared<FakeAccessibility>();
        s.keyStore = std::make_shared<MemoryKeyStore>();
        s.applicationDirectory = dir.filePath(QStringLiteral("Ostrel"));
        s.fontAvailable = [](const QString &, double) { return true; };
        s.makeAIBackends = [this] {
            AIBackends backends;
            backends.client = client;
            backends.keyStore = keyStore;
            backends.launcher = launcher;
            backends.settings = aiSettings;
            backends.runInBackground = runAtOnce;
            return backends;
        };
        if (selfCheck)
            model = std::make_unique<AppModel>(std::move(s), dir.filePath(QStringLiteral("check/vault")));
        else
            model = std::make_unique<AppModel>(std::move(s));
    }

    void TearDown() override
    {
        window.reset();
        model.reset();
        DiagnosticLog::setDirectory({});
    }

    // Runs the queued main-thread work (answers given at the next turn).
    static void settleEvents()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // What the AI window reads of the model, as the shell hands it over.
    AIViewModel viewModel() const
    {
        return {model->ai(), model->preferenceState(), model->copying(), model->history(), model->requests()};
    }

    // Opens an AI window on a clip of `text` and shows it.
    AIWindowController &open(const QString &text = QStringLiteral("来週の会議でデザイン案を確認します。"))
    {
        window = std::make_unique<AIWindowController>(viewModel(), Clip::fromText(text, QStringLiteral("テスト")),
                                                      [this] { ++settingsOpened; });
        window->window()->show();
        return *window;
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        T *found = window->window()->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QAbstractButton *button(const QString &name) const { return find<QAbstractButton>(name); }
    QString label(const QString &name) const { return find<QLabel>(name)->text(); }
    bool shown(const QString &name) const { return find<QWidget>(name)->isVisibleTo(window->window()); }

    // The pasteboard the model writes to (the private one in the self-check mode).
    MemoryPasteboard &board() const { return model->isSelfCheck() ? *model->selfCheckPasteboard() : *pasteboard; }
    QString boardText() const
    {
        const auto data = board().data(0, PasteboardType::string);
        return data ? QString::fromUtf8(*data) : QString();
    }
    bool boardMarked() const { return board().data(0, PasteboardType::marker).has_value(); }
    qsizetype historyCount() const { return model->clips().size(); }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<ScriptedAIClient> client = std::make_shared<ScriptedAIClient>();
    std::shared_ptr<MemoryKeyStore> keyStore = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
    std::shared_ptr<MemoryAISettings> aiSettings = std::make_shared<MemoryAISettings>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AIWindowController> window;
    int settingsOpened = 0;
};

} // namespace ostrel::test
