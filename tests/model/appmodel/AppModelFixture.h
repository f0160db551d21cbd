/*
 * Builds an AppModel over in-memory and scripted fakes inside a temporary folder, and lets tests
 * inspect what reached storage and the diagnostic log. SetUp points the diagnostic log into that
 * folder, installs a clock driven by the manual scheduler and opens a settings file there.
 * services() bundles the shared fakes and wraps each store the model opens in a RecordingStore,
 * whose Shared record the fixture keeps. start() then builds the model and clears that record, so
 * a test sees only the commits made after construction. Time moves only when a test advances the
 * scheduler, usually by tick().
 */
#pragma once

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "doubles/ManualScheduler.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::test {

// A store around the real vault that records what it is given and can be made
// to fail, to see exactly what the model hands to its storage.
class RecordingStore final : public ClipStore {
public:
    // State shared between the fixture and every RecordingStore the model opens: each successful
    // apply appends one entry to both lists, so their sizes count commits, and the two flags make
    // load or apply fail before the inner vault is touched.
    struct Shared {
        QList<QList<Clip>> upserts;
        QList<QList<QUuid>> removals;
        bool failApply = false;
        bool failLoad = false;
    };

    RecordingStore(std::unique_ptr<ClipStore> inner, std::shared_ptr<Shared> shared)
        : m_inner(std::move(inner)), m_shared(std::move(shared))
    {}
    Result<QList<Clip>> load() override
    {
        if (m_shared->failLoad)
            return fail(Error{QStringLiteral("Test"), 9, QStringLiteral("読めません")});
        return m_inner->load();
    }
    qsizetype unopenedRecords() const override { return m_inner->unopenedRecords(); }
    Result<void> apply(const QList<Clip> &upsert, const QList<QUuid> &remove) override
    {
        // A refused apply records nothing and leaves the vault as it was; an accepted one is
        // recorded before it is forwarded.
        if (m_shared->failApply)
            return fail(Error{QStringLiteral("Test"), 7, QStringLiteral("書けません")});
        m_shared->upserts.append(upsert);
        m_shared->removals.append(remove);
        return m_inner->apply(upsert, remove);
    }

private:
    std::unique_ptr<ClipStore> m_inner;
    std::shared_ptr<Shared> m_shared;
};

// A temporary application folder, settings file and diagnostics folder, the
// in-memory pasteboard and key store, scripted desktop fakes and a clock that
// follows the manual scheduler.
class AppModelFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
        // Model time is a fixed base plus the scheduler's elapsed milliseconds plus skewSeconds:
        // advancing the scheduler by 500 ms moves the clock by 0.5 s, while raising skewSeconds
        // jumps it forward without running any scheduled task.
        clock = std::make_unique<ScopedClock>(
            [this] { return Timestamp{800'000'000.0 + double(scheduler->elapsedMs()) / 1000.0 + skewSeconds}; });
        settings
            = std::shared_ptr<SettingsStore>(SettingsStore::openFile(dir.filePath(QStringLiteral("settings.conf"))));
        accessibility->trusted = true;
    }

    void TearDown() override { DiagnosticLog::setDirectory({}); }

    QString appDirectory() const { return dir.filePath(QStringLiteral("Ostrel")); }

    AppModel::Services services()
    {
        AppModel::Services s;
        s.pasteboard = board;
        s.workspace = workspace;
        s.keys = keys;
        s.accessibility = accessibility;
        s.scheduler = scheduler;
        s.settings = settings;
        s.keyStore = keyStore;
        s.applicationDirectory = appDirectory();
        // A font counts as available unless a test lists its name in missingFonts; the size
        // argument is ignored.
        s.fontAvailable = [this](const QString &font, double) { return !missingFonts.contains(font); };
        auto inner = VaultClipStore::opener(keyStore);
        // Each store the model opens is the real vault store wrapped so that it shares the
        // fixture's record and failure flags, which therefore carry over when a test starts a
        // second model; an open failure is passed on unwrapped.
        s.openStore = [inner, shared = store](const ClipStoreRequest &request) -> Result<std::unique_ptr<ClipStore>> {
            auto opened = inner(request);
            if (!opened)
                return fail(opened.error());
            return std::make_unique<RecordingStore>(std::move(*opened), shared);
        };
        return s;
    }

    AppModel &start(std::optional<QString> selfCheckDirectory = std::nullopt)
    {
        model = std::make_unique<AppModel>(services(), selfCheckDirectory);
        // Commits the model makes while it is being constructed are dropped, so the records start
        // empty at the test's first step.
        store->upserts.clear();
        store->removals.clear();
        return *model;
    }

    // Another application copies text.
    void copyText(const QString &text, const QStringList &boardTypes = {})
    {
        // Replaces the board with one plain-text item; boardTypes adds extra declared types, which
        // is how a test marks a copy as concealed.
        board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, text.toUtf8()}}}, boardTypes);
    }

    // One tick of the 0.5 s poll.
    void tick() { scheduler->advance(500); }

    // Reads the diagnostic log as one JSON object per non-empty line; a log that cannot be opened
    // gives an empty list rather than a failure.
    QList<QJsonObject> logLines() const
    {
        QList<QJsonObject> lines;
        QFile file(DiagnosticLog::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    QStringList stages() const
    {
        QStringList result;
        for (const QJsonObject &line : logLines())
            result.append(line.value(QStringLiteral("stage")).toString());
        return result;
    }

    // Details of the last line logged with this stage, or an empty object when no line has it.
    QJsonObject lastLine(const QString &stage) const
    {
        QJsonObject found;
        for (const QJsonObject &line : logLines()) {
            if (line.value(QStringLiteral("stage")).toString() == stage)
                found = line.value(QStringLiteral("details")).toObject();
        }
        return found;
    }

    QList<Clip> history() const
    {
        QList<Clip> result;
        for (const Clip &clip : model->clips()) {
            if (!clip.isTemplate)
                result.append(clip);
        }
        return result;
    }

    // The clips as the vault holds them now (read with a second vault on the same key).
    QList<Clip> storedClips()
    {
        // A second vault on the same key store reads what the disk holds, independent of the
        // model's list in memory.
        auto vault = Vault::open(appDirectory(), std::nullopt, false, keyStore);
        EXPECT_TRUE(vault.has_value());
        if (!vault)
            return {};
        auto loaded = (*vault)->load();
        EXPECT_TRUE(loaded.has_value());
        return loaded.value_or(QList<Clip>{});
    }

    QTemporaryDir dir;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Extra seconds added to the clock; raising it ages every clip at once.
    double skewSeconds = 0;
    std::unique_ptr<ScopedClock> clock;
    std::shared_ptr<MemoryPasteboard> board = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeKeySynthesizer> keys = std::make_shared<FakeKeySynthesizer>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<MemoryKeyStore> keyStore = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<RecordingStore::Shared> store = std::make_shared<RecordingStore::Shared>();
    QStringList missingFonts;
    // Declared last, so it is destroyed first, before the fakes it uses and before the temporary
    // directory.
    std::unique_ptr<AppModel> model;
};

} // namespace ostrel::test
