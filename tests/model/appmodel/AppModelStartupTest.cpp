/*
 * Tests how the application model starts, handles preferences and works with its encrypted vault,
 * using fixture doubles for settings, keyring, pasteboard, scheduler and log lines. Each test
 * builds the model through the fixture's start, drives it by copying to the board and ticking,
 * then checks preferences, notices, the vault file on disk and the logged stages read through
 * lastLine and stages. Two derived fixtures prepare a vault in SetUp by running a first model,
 * destroying it and then changing the world around it: one locks the keyring, the other flips one
 * bit in one stored record. Tests that compare file bytes reset the model first so nothing can
 * still be writing to the file.
 */
#include "fixtures/AppModelFixture.h"

#include "TestSupport.h"
#include "app/model/appmodel/BackgroundWork.h"
#include "core/clip/RetentionPolicy.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultError.h"
#include "core/vault/VaultKeyStore.h"
#include "fixtures/VaultTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QStandardPaths>

#include <atomic>

namespace ostrel::test {
namespace {

// An empty subclass that gives the start-up tests their own suite name while sharing
// AppModelFixture's setup.
class AppModelStartup : public AppModelFixture {};

TEST_F(AppModelStartup, FirstStartUsesDefaultsStoresThemAndOpensAnEmptyVault)
{
    AppModel &m = start();
    EXPECT_EQ(m.preferences(), Preferences());
    EXPECT_FALSE(m.preferences().paused);
    EXPECT_TRUE(m.preferences().shortcuts.contains(QStringLiteral("qr")));
    // The first start marks the capture migration as run, so a later start keeps a stored pause
    // instead of resetting it.
    EXPECT_EQ(settings->flag(SettingsStore::captureMigrationKey), std::optional<bool>(true));
    // The defaults are written back at once, so the stored record equals a default-constructed
    // Preferences right after the first start.
    EXPECT_EQ(settings->loadPreferences(), Preferences());
    EXPECT_FALSE(m.storageError());
    EXPECT_TRUE(m.clips().isEmpty());
    EXPECT_EQ(m.directory(), appDirectory());
    EXPECT_TRUE(QFile::exists(QDir(appDirectory()).filePath(QStringLiteral("Vault.sqlite"))));
    // The log line carries the record count as a string, hence the comparison with "0".
    EXPECT_EQ(lastLine(QStringLiteral("vault.open.success")).value(QStringLiteral("records")).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(m.requestedPage(), SettingsPage::history);
    EXPECT_EQ(title(m.requestedPage()), QStringLiteral("履歴一覧"));
    EXPECT_TRUE(m.pasteAvailable());
    // Start-up never asks the keyring to prompt.
    for (const MemoryKeyStore::Call &call : keyStore->calls())
        EXPECT_FALSE(call.interactive);
}

TEST_F(AppModelStartup, WithoutAGivenFolderTheVaultLivesInOstrelUnderTheDataHome)
{
    // The real data home, not the test-mode one, pointed at the temporary folder.
    struct Environment {
        // Points XDG_DATA_HOME at the temporary folder and turns QStandardPaths test mode off, so
        // the model resolves a real data home; the destructor turns test mode back on and restores
        // the variable.
        Environment(const QString &dataHome)
            : saved(qgetenv("XDG_DATA_HOME")), wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        {
            qputenv("XDG_DATA_HOME", dataHome.toUtf8());
            QStandardPaths::setTestModeEnabled(false);
        }
        ~Environment()
        {
            QStandardPaths::setTestModeEnabled(true);
            // An unset variable is unset again rather than restored as empty, which would differ
            // from the variable never having been set.
            if (wasSet)
                qputenv("XDG_DATA_HOME", saved);
            else
                qunsetenv("XDG_DATA_HOME");
        }
        QByteArray saved;
        // wasSet separates an unset variable from one set to an empty value, which the saved bytes
        // alone cannot tell apart.
        bool wasSet;
    };
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    {
        // The scope ends before the checks, so the environment is restored right after
        // construction; the model keeps the directory it resolved then.
        Environment environment(dataHome);
        AppModel::Services s = services();
        // An empty applicationDirectory makes the model choose its own location under the data
        // home.
        s.applicationDirectory.clear();
        model = std::make_unique<AppModel>(s);
    }
    EXPECT_EQ(model->directory(), dataHome + QStringLiteral("/Ostrel"));
    EXPECT_FALSE(model->storageError());
    EXPECT_TRUE(QFile::exists(dataHome + QStringLiteral("/Ostrel/Vault.sqlite")));
}

TEST_F(AppModelStartup, OldDefaultHotKeysAreReplacedAndOthersKept)
{
    Preferences stored;
    // The stored "ocr" binding is swapped for the current default at start, while "qr" below is
    // kept.
    stored.shortcuts.insert(QStringLiteral("ocr"), KeyBinding{19, KeyBinding::command, QStringLiteral("⌘2")});
    stored.shortcuts.insert(QStringLiteral("qr"), KeyBinding{18, KeyBinding::command, QStringLiteral("⌘ 1")});
    stored.shortcuts.insert(QStringLiteral("image"),
                            KeyBinding{21, KeyBinding::command | KeyBinding::shift, QStringLiteral("⇧⌘4")});
    // Stored as paused; with the migration flag already set, the pause must survive the start.
    stored.paused = true;
    settings->savePreferences(stored);
    settings->setFlag(SettingsStore::captureMigrationKey, true);

    AppModel &m = start();
    EXPECT_EQ(m.preferences().shortcuts.value(QStringLiteral("ocr")),
              KeyBinding::defaults().value(QStringLiteral("ocr")));
    // Differs from the old default in its display text: kept.
    EXPECT_EQ(m.preferences().shortcuts.value(QStringLiteral("qr")).display, QStringLiteral("⌘ 1"));
    // The stored "image" binding does not survive the start at all.
    EXPECT_FALSE(m.preferences().shortcuts.contains(QStringLiteral("image")));
    // The capture migration already ran: a stored pause stays.
    EXPECT_TRUE(m.preferences().paused);
    // The adjusted preferences are written back, so the stored record matches what the model
    // holds.
    EXPECT_EQ(settings->loadPreferences(), m.preferences());
}

TEST_F(AppModelStartup, MissingContentFontFallsBackToSystemWithANoticeThatStays)
{
    Preferences stored;
    stored.font = QStringLiteral("No Such Font");
    settings->savePreferences(stored);
    // Listing the stored family in the fixture's missingFonts makes the model treat it as not
    // installed.
    missingFonts << stored.font;
    AppModel &m = start();
    EXPECT_EQ(m.preferences().font, QStringLiteral("system"));
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::fontMissing));
    // A minute of scheduler time passes and the notice is still there, so no timer clears it.
    scheduler->advance(60'000);
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::fontMissing));
}

TEST_F(AppModelStartup, ContentFontFollowsTheFontAndSizePreferences)
{
    AppModel &m = start();
    // A default QFont supplies the family that the "system" setting is expected to resolve to.
    const QString systemFamily = QFont().family();
    struct Case {
        const char *name;
        QString font;
        double size;
        bool missing;
        QString family; // empty: the system font's
    };
    const Case cases[] = {
        {"system small", QStringLiteral("system"), 13, false, {}},
        {"system large", QStringLiteral("system"), 16, false, {}},
        {"installed family", QStringLiteral("Noto Serif"), 14, false, QStringLiteral("Noto Serif")},
        {"family that went away", QStringLiteral("Gone Sans"), 16, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each case so a family marked missing in one case does not carry into the
        // next.
        missingFonts.clear();
        if (c.missing)
            missingFonts << c.font;
        Preferences next = m.preferences();
        next.font = c.font;
        next.fontSize = c.size;
        m.setPreferences(next);
        const QFont font = m.contentFont();
        // The size is applied in pixels and truncated to int, so a size of 13 gives pixelSize 13.
        EXPECT_EQ(font.pixelSize(), int(c.size));
        // A family reported missing, like "Gone Sans", falls back to the system family just as
        // "system" does.
        EXPECT_EQ(font.family(), c.family.isEmpty() ? systemFamily : c.family);
        EXPECT_EQ(font.weight(), QFont::Normal);
    }
}

TEST_F(AppModelStartup, PreferenceChangeHandlingStoresNotifiesAndTakesTheChangeCountOnPause)
{
    AppModel &m = start();
    int notified = 0;
    QObject::connect(&m, &AppModel::preferencesApplied, [&] { ++notified; });
    int signalled = 0;
    QObject::connect(&m, &AppModel::preferencesChanged, [&] { ++signalled; });
    // Setting preferences equal to the current ones still emits both signals once each.
    m.setPreferences(m.preferences());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(signalled, 1);

    // Monitoring must be on for copies to be seen at all.
    m.watch().startMonitoring();
    Preferences paused = m.preferences();
    paused.paused = true;
    m.setPreferences(paused);
    // Waiting the full save delay lets the delayed write reach the settings store.
    scheduler->advance(AppModel::preferencesSaveDelayMs);
    EXPECT_TRUE(settings->loadPreferences().paused);
    copyText(QStringLiteral("while paused"));
    tick();
    Preferences resumed = m.preferences();
    resumed.paused = false;
    // On resume, the board's change count taken at pause covers the paused copy, so the following
    // tick records nothing.
    m.setPreferences(resumed);
    tick();
    EXPECT_TRUE(m.clips().isEmpty()) << "a copy made while paused is never recorded";
    copyText(QStringLiteral("after"));
    tick();
    ASSERT_EQ(m.clips().size(), 1);
    // Only the copy made after resuming is recorded.
    EXPECT_EQ(m.clips().first().text, QStringLiteral("after"));
}

// A slider sends a change on every tick: the record is written once the
// changes pause, with the last value, and never lost when the model goes first.
TEST_F(AppModelStartup, RapidPreferenceChangesAreStoredOnceTheyPause)
{
    AppModel &m = start();
    // The record as written at start; it must stay unchanged throughout the run of quick changes.
    const Preferences before = settings->loadPreferences();
    int signalled = 0;
    QObject::connect(&m, &AppModel::preferencesChanged, [&] { ++signalled; });
    // Eleven changes, sizes 10 to 20, each a fifth of the save delay apart: the gap never reaches
    // the delay, so no save fires during the loop.
    for (int size = 10; size <= 20; ++size) {
        Preferences next = m.preferences();
        next.fontSize = size;
        m.setPreferences(next);
        scheduler->advance(AppModel::preferencesSaveDelayMs / 5);
        EXPECT_EQ(settings->loadPreferences(), before) << "written on tick " << size;
    }
    // Eleven changes give eleven signals, none of them held back by the pending save.
    EXPECT_EQ(signalled, 11) << "every change is handled at once";
    EXPECT_EQ(m.preferences().fontSize, 20.0);
    EXPECT_TRUE(m.preferencesSavePending());
    // A full delay after the last change lets the save fire, writing size 20.
    scheduler->advance(AppModel::preferencesSaveDelayMs);
    EXPECT_FALSE(m.preferencesSavePending());
    EXPECT_EQ(settings->loadPreferences().fontSize, 20.0);
    EXPECT_EQ(settings->loadPreferences(), m.preferences());

    Preferences last = m.preferences();
    last.maxCount = 42;
    m.setPreferences(last);
    // Destroying the model with a save still pending writes it out, so maxCount 42 reaches the
    // store.
    model.reset(); // quitting before the pause ends
    EXPECT_EQ(settings->loadPreferences().maxCount, 42);

    AppModel &again = start();
    Preferences flushed = again.preferences();
    flushed.days = 3;
    again.setPreferences(flushed);
    // savePendingPreferences writes at once, without waiting for the delay.
    again.savePendingPreferences();
    EXPECT_EQ(settings->loadPreferences().days, 3);
}

TEST_F(AppModelStartup, SelfCheckModeUsesAPrivateBoardAFreshKeyAndNoSettings)
{
    const QString vaultDir = dir.filePath(QStringLiteral("run/vault"));
    copyText(QStringLiteral("on the desktop clipboard"));
    // The desktop board's change count is taken before start, so a write to it later would show up
    // as a difference.
    const qint64 desktopCount = board->changeCount();
    // Passing a vault directory to start puts the model in self-check mode.
    AppModel &m = start(vaultDir);
    EXPECT_TRUE(m.isSelfCheck());
    EXPECT_EQ(m.directory(), vaultDir);
    // The model works on its own pasteboard object, not the fixture's board.
    EXPECT_NE(&m.pasteboard(), board.get());
    EXPECT_FALSE(m.storageError());
    EXPECT_TRUE(keyStore->calls().isEmpty()) << "the key is never stored";
    // No migration flag and no settings file: self-check mode leaves settings untouched.
    EXPECT_FALSE(settings->flag(SettingsStore::captureMigrationKey).has_value());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("settings.conf"))));
    // Opening the fresh vault in this mode is not logged as vault.open.success.
    EXPECT_FALSE(stages().contains(QStringLiteral("vault.open.success")));

    // Copy with paste: written to the private board, no keystroke, no panel closing.
    bool closed = false;
    QObject::connect(&m, &AppModel::closePanelRequested, [&] { closed = true; });
    // A frontmost application is set so that a real paste would have a target.
    workspace->frontmost = RunningApplication{4242, QStringLiteral("editor"), QStringLiteral("Editor"), 1};
    m.setPreviousApplication(workspace->frontmost);
    EXPECT_TRUE(m.copy(Clip::fromText(QStringLiteral("x"), QStringLiteral("t")), {.paste = true}));
    EXPECT_EQ(board->changeCount(), desktopCount);
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::copied));
    // Two seconds of scheduler time pass without any paste keystroke or close request.
    scheduler->advance(2000);
    EXPECT_TRUE(keys->pastes.isEmpty());
    EXPECT_FALSE(closed);

    // A stored clip makes the first run's vault hold something the second run would need its key
    // to read.
    ASSERT_TRUE(m.history().addHistory(Clip::fromText(QStringLiteral("kept"), QString()), true));
    // A second run of the self-check mode cannot read the first run's vault
    // (its key was never stored), so it reports a storage error without
    // touching the files, and reconnecting does nothing there.
    model.reset();
    AppModel &second = start(vaultDir);
    EXPECT_TRUE(second.storageError().has_value());
    second.history().reconnectStorage();
    // Reconnecting does not even start when the key could never be found.
    EXPECT_FALSE(second.history().storageConnecting());
}

// A vault whose key is locked in the keyring: the model starts without storage,
// overwrites nothing and keeps working; a reconnection (which may prompt) adopts it.
class AppModelLockedVault : public AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A first run stores two clips.
        AppModel &first = start();
        // Each copy followed by a tick records one clip, giving the two clips checked below.
        first.watch().startMonitoring();
        copyText(QStringLiteral("one"));
        tick();
        copyText(QStringLiteral("two"));
        tick();
        ASSERT_EQ(first.clips().size(), 2);
        // The model is destroyed before the file is read, so the snapshot holds everything the
        // first run wrote.
        model.reset();
        QFile file(QDir(appDirectory()).filePath(QStringLiteral("Vault.sqlite")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // storedBytes is the reference that later tests compare the vault file with byte for byte.
        storedBytes = file.readAll();
        // Locking only after the first run means every later start in these tests meets a locked
        // key.
        keyStore->setLocked(true);
    }

    QByteArray vaultBytes() const
    {
        QFile file(QDir(appDirectory()).filePath(QStringLiteral("Vault.sqlite")));
        // A file that cannot be opened reads as empty, which then fails any comparison with
        // storedBytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray storedBytes;
};

TEST_F(AppModelLockedVault, StartsWithAStorageErrorAndChangesNothing)
{
    AppModel &m = start();
    // A start that does not prompt is refused with interactionNotAllowed while the keyring is
    // locked.
    const Error locked = VaultError::key(KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(m.storageError(), std::optional<QString>(locked.message));
    EXPECT_TRUE(m.clips().isEmpty());
    const QJsonObject failure = lastLine(QStringLiteral("vault.open.failure"));
    // The logged code is the numeric error code written as a string.
    EXPECT_EQ(failure.value(QStringLiteral("code")).toString(), QString::number(locked.code));

    // Recording and committing are refused; copying still works.
    m.watch().startMonitoring();
    copyText(QStringLiteral("during the outage"));
    tick();
    EXPECT_TRUE(m.clips().isEmpty());
    // commit returns false during the outage and sets the storage-unavailable notice.
    EXPECT_FALSE(m.commit({Clip::fromText(QStringLiteral("x"), QString())}));
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::storageUnavailable));
    EXPECT_TRUE(m.copy(Clip::fromText(QStringLiteral("still copies"), QString())));
    // The first representation of the board's first item holds the copied bytes.
    EXPECT_EQ(board->items().first().first().data, QByteArray("still copies"));
    // No upsert reached the store double while storage was unavailable.
    EXPECT_TRUE(store->upserts.isEmpty());
    model.reset();
    // After the model is gone, the vault file is byte for byte what the first run left.
    EXPECT_EQ(vaultBytes(), storedBytes);
}

TEST_F(AppModelLockedVault, ReconnectOpensWithAPromptInTheBackgroundAndSkipsOutageCopies)
{
    AppModel &m = start();
    m.watch().startMonitoring();
    copyText(QStringLiteral("during the outage"));
    tick();
    // With the prompt accepted, the interactive key read made by the reconnection succeeds.
    keyStore->setPromptAccepted(true);
    int connecting = 0;
    QObject::connect(&m.history(), &HistoryStore::storageConnectingChanged, [&] { ++connecting; });
    m.history().reconnectStorage();
    EXPECT_TRUE(m.history().storageConnecting());
    m.history().reconnectStorage(); // a second request while one runs does nothing
    ASSERT_TRUE(waitUntil([&] { return !m.history().storageConnecting(); }));
    // Two changes: one when connecting starts and one when it ends; the ignored second request
    // adds none.
    EXPECT_EQ(connecting, 2);
    EXPECT_FALSE(m.storageError());
    EXPECT_TRUE(m.history().storageReconnected());
    // Exactly the two clips from SetUp; the copy made during the outage is not among them.
    ASSERT_EQ(m.clips().size(), 2);
    EXPECT_EQ(lastLine(QStringLiteral("vault.reconnect.success")).value(QStringLiteral("records")).toString(),
              QStringLiteral("2"));
    bool prompted = false;
    for (const MemoryKeyStore::Call &call : keyStore->calls())
        prompted = prompted || call.interactive;
    EXPECT_TRUE(prompted);

    // A tick after reconnecting does not pick up the outage copy that is still on the board.
    tick();
    EXPECT_EQ(m.clips().size(), 2) << "what was copied during the outage is not recorded";
    copyText(QStringLiteral("three"));
    tick();
    EXPECT_EQ(m.clips().size(), 3);
    // All three clips are in the store, not only in memory.
    EXPECT_EQ(storedClips().size(), 3);
}

TEST_F(AppModelLockedVault, AReconnectionThatEndsAfterTheModelIsGoneIsDropped)
{
    // The keyring prompt is still open when the model goes away.
    auto gate = std::make_shared<QSemaphore>();
    auto opened = std::make_shared<std::atomic<bool>>(false);
    AppModel::Services s = services();
    // Wraps openStore so an interactive open blocks on the gate, keeping the reconnection in
    // progress until the model has been destroyed.
    s.openStore = [inner = s.openStore, gate, opened](const ClipStoreRequest &request) {
        if (request.allowAuthentication)
            gate->acquire();
        auto result = inner(request);
        *opened = true;
        return result;
    };
    auto reported = std::make_shared<std::atomic<bool>>(false);
    // Runs the work on a new thread and sets reported after finished returns, which proves the
    // completion ran even though no model was left to receive it.
    s.runInBackground = [reported](std::function<void()> work, std::function<void()> finished) {
        runOnNewThread(std::move(work), [reported, finished = std::move(finished)] {
            finished();
            *reported = true;
        });
    };
    keyStore->setPromptAccepted(true);
    model = std::make_unique<AppModel>(s);
    // Clears the upserts made during construction, so only writes after the reconnection started
    // are counted.
    store->upserts.clear();
    ASSERT_TRUE(model->storageError());
    model->history().reconnectStorage();
    ASSERT_TRUE(model->history().storageConnecting());
    // Destroyed while the interactive open is still blocked on the gate.
    model.reset();
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return opened->load(); }));
    // Up to thirty seconds for the background completion; after that, no upsert and an unchanged
    // file show the result was dropped.
    ASSERT_TRUE(waitUntil([&] { return reported->load(); }, 30000)); // the finished thread reported to nobody
    EXPECT_TRUE(store->upserts.isEmpty());
    EXPECT_EQ(vaultBytes(), storedBytes);
}

TEST_F(AppModelLockedVault, FailedReconnectKeepsTheErrorWithTheNewDescription)
{
    AppModel &m = start();
    // Declining the prompt replaces the locked-keyring message with the user-cancelled one.
    keyStore->setPromptAccepted(false);
    m.history().reconnectStorage();
    ASSERT_TRUE(waitUntil([&] { return !m.history().storageConnecting(); }));
    EXPECT_EQ(m.storageError(), std::optional<QString>(VaultError::key(KeyStoreStatus::userCanceled).message));
    EXPECT_FALSE(m.history().storageReconnected());
    // The failed attempt is logged under its own stage.
    EXPECT_TRUE(stages().contains(QStringLiteral("vault.reconnect.failure")));
}

// A record changed while Ostrel was not running (one byte of its sealed payload):
// the history opens with the other records, the changed row stays in the file
// exactly as it is whatever happens next, and the user is told once.
class AppModelDamagedRecord : public AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        AppModel &first = start();
        first.watch().startMonitoring();
        // Four copies, each recorded by its tick.
        for (const QString &text :
             {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}) {
            copyText(text);
            tick();
        }
        const Clip greeting = Clip::fromText(QStringLiteral("定型文"), QString())
                                  .asTemplate(QStringLiteral("挨拶"), QStringLiteral("仕事"), {});
        // Committing the current clips plus the template brings the history to five clips.
        ASSERT_TRUE(first.commit(first.clips() + QList<Clip>{greeting}));
        ASSERT_EQ(first.clips().size(), 5);
        // damaged is the clip with text "two"; others holds the four remaining ids, the template
        // among them.
        for (const Clip &clip : first.clips()) {
            if (clip.text == QStringLiteral("two"))
                damaged = clip;
            else
                others.insert(clip.id);
        }
        // The model is destroyed before the raw edit so it cannot write over the change.
        model.reset();
        RawStore raw(storePath());
        QByteArray payload = raw.payload(damaged.id);
        // Checks that the payload is long enough for byte 30 to exist.
        ASSERT_GT(payload.size(), 40);
        // XOR with 0x20 flips one bit of that byte, so the record no longer decrypts while the row
        // stays otherwise intact.
        payload[30] = char(payload[30] ^ 0x20);
        raw.setPayload(damaged.id, payload);
        // damagedRow is the whole row after the edit; every later check compares it byte for byte.
        damagedRow = raw.row(damaged.id);
        ASSERT_FALSE(damagedRow.isEmpty());
    }

    QString storePath() const { return QDir(appDirectory()).filePath(QStringLiteral("Vault.sqlite")); }
    // Each helper opens a fresh RawStore, so it sees the file as it is at that moment.
    QByteArray rowNow() { return RawStore(storePath()).row(damaged.id); }
    int rowsNow() { return RawStore(storePath()).rowCount(); }
    QSet<QUuid> ids() const
    {
        QSet<QUuid> result;
        for (const Clip &clip : model->clips())
            result.insert(clip.id);
        return result;
    }

    Clip damaged;
    QSet<QUuid> others;
    QByteArray damagedRow;
};

TEST_F(AppModelDamagedRecord, OpensTheOtherRecordsAndTellsTheUserOnce)
{
    AppModel &m = start();
    QList<std::pair<QString, bool>> toasts;
    QObject::connect(&m, &AppModel::feedbackRequested, [&](const QString &text, bool success) {
        toasts.append({text, success});
    });
    EXPECT_FALSE(m.storageError());
    EXPECT_EQ(ids(), others);
    EXPECT_EQ(m.templates().size(), 1);
    EXPECT_EQ(m.history().unopenedRecords(), 1);
    const QString notice = QStringLiteral("開けない記録が1件あります。ほかの履歴は使えます。");
    EXPECT_EQ(m.history().unopenedNotice(), std::optional<QString>(notice));
    // Four records opened: three copies and the template, all of others.
    EXPECT_EQ(lastLine(QStringLiteral("vault.open.success")).value(QStringLiteral("records")).toString(),
              QStringLiteral("4"));
    EXPECT_EQ(lastLine(QStringLiteral("vault.open.unopened")).value(QStringLiteral("records")).toString(),
              QStringLiteral("1"));
    EXPECT_FALSE(stages().contains(QStringLiteral("vault.open.failure")));

    // The toast comes once the shell listens (at the next turn of the event loop), once.
    scheduler->runDue();
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().first, notice);
    // The toast is sent with success false.
    EXPECT_FALSE(toasts.first().second);

    // Recording goes on.
    m.watch().startMonitoring();
    copyText(QStringLiteral("five"));
    tick();
    // Two minutes pass with no second toast.
    scheduler->advance(120'000);
    // Three opened copies plus "five" make four history clips.
    EXPECT_EQ(history().size(), 4);
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(m.history().unopenedRecords(), 1);
    EXPECT_EQ(rowNow(), damagedRow);
}

TEST_F(AppModelDamagedRecord, TheDamagedRowStaysAsItIsThroughCopiesRestartsAndPrunes)
{
    Preferences preferences;
    // A history limit of three makes the copies below prune the opened clips.
    preferences.maxCount = 3;
    settings->savePreferences(preferences);
    AppModel &m = start();
    ASSERT_EQ(ids(), others);
    m.watch().startMonitoring();
    for (int n = 0; n < 6; ++n) {
        copyText(QStringLiteral("copy %1").arg(n));
        tick();
        // Each copy and the prune that follows leave the damaged row unchanged.
        ASSERT_EQ(rowNow(), damagedRow) << n;
    }
    EXPECT_EQ(history().size(), 3) << "the history limit pruned the opened clips";
    // "copy 4" is already in the history, so copying it again moves it to the front rather than
    // adding a clip.
    copyText(QStringLiteral("copy 4")); // copied again: moved to the front
    tick();
    QList<Clip> reordered = m.clips();
    std::reverse(reordered.begin(), reordered.end());
    // Committing the reversed list rewrites the order of every opened clip.
    ASSERT_TRUE(m.commit(reordered));
    QList<Clip> edited = m.clips();
    for (Clip &clip : edited) {
        if (clip.isTemplate)
            clip.name = QStringLiteral("挨拶（改）");
    }
    ASSERT_TRUE(m.commit(edited));
    EXPECT_EQ(rowNow(), damagedRow);
    // The file holds one row per opened clip plus the damaged row.
    EXPECT_EQ(rowsNow(), m.clips().size() + 1);

    // A restart opens the same records and leaves the row alone too.
    model.reset();
    AppModel &again = start();
    EXPECT_FALSE(again.storageError());
    // Three history clips plus the template.
    EXPECT_EQ(again.clips().size(), 4);
    EXPECT_EQ(again.history().unopenedRecords(), 1);
    EXPECT_EQ(rowNow(), damagedRow);

    // A tighter limit prunes everything it can, never the row it cannot read.
    preferences = again.preferences();
    preferences.maxCount = 1;
    again.setPreferences(preferences);
    // With maxCount 1, the prune leaves one history clip.
    again.history().prune();
    EXPECT_EQ(history().size(), 1);
    // Committing only the templates deletes all history, leaving the template row and the damaged
    // row.
    ASSERT_TRUE(again.commit(again.templates())); // the history deleted
    EXPECT_EQ(rowsNow(), 2);
    EXPECT_EQ(rowNow(), damagedRow);
    // No removal batch sent to the store names the damaged record.
    for (const QList<QUuid> &removed : std::as_const(store->removals))
        EXPECT_FALSE(removed.contains(damaged.id));
}

TEST_F(AppModelDamagedRecord, AVaultUnderAnotherKeyStillRefusesAndChangesNothing)
{
    // A fixed test key other than the vault's is placed in the keyring, so opening fails
    // authentication.
    keyStore->setItem(VaultKeyStore::currentService, VaultKeyStore::account, fixedKey('o').bytes());
    const QByteArray before = fileBytes(storePath());
    AppModel &m = start();
    ASSERT_TRUE(m.storageError());
    EXPECT_EQ(*m.storageError(), CryptoError::authenticationFailure().message);
    EXPECT_TRUE(m.clips().isEmpty());
    // The whole vault is refused here, not single records, so no record counts as unopened.
    EXPECT_EQ(m.history().unopenedRecords(), 0);
    EXPECT_EQ(lastLine(QStringLiteral("vault.open.failure")).value(QStringLiteral("domain")).toString(),
              QStringLiteral("Ostrel.Crypto"));
    m.watch().startMonitoring();
    copyText(QStringLiteral("during the refusal"));
    tick();
    EXPECT_TRUE(m.clips().isEmpty());
    model.reset();
    // The refusal leaves the file exactly as it was before start.
    EXPECT_EQ(fileBytes(storePath()), before);
}

TEST_F(AppModelStartup, ReconnectWithoutAStorageErrorDoesNothing)
{
    AppModel &m = start();
    m.history().reconnectStorage();
    // With no storage error, reconnectStorage does not start at all.
    EXPECT_FALSE(m.history().storageConnecting());
}

// A loaded history is measured for the byte budget all at once (over several
// threads when it is large): what survives the first prune is exactly what the
// rule keeps, clip for clip and in order, texts of every width included.
TEST_F(AppModelStartup, ALargeLoadedHistoryIsPrunedToWhatTheByteRuleKeeps)
{
    QList<Clip> history;
    // wide mixes characters of different encoded widths, including one outside the Basic
    // Multilingual Plane.
    const QString wide = QStringLiteral("東京😀é");
    for (int n = 0; n < 3000; ++n) {
        // Each text repeats wide n mod 97 times, so sizes vary from 0 to 96 repetitions across the
        // 3000 clips.
        Clip clip = Clip::fromText(QStringLiteral("clip %1 ").arg(n) + wide.repeated(n % 97), QStringLiteral("test"));
        // Times fall as n rises, so clip 0 is the newest.
        clip.createdAt = clip.usedAt = Timestamp{800'000'000.0 - double(n)};
        history.append(clip);
    }
    {
        // The vault is written directly and closed at the end of this scope, before the model
        // opens it.
        auto vault = Vault::open(appDirectory(), std::nullopt, true, keyStore);
        ASSERT_TRUE(vault.has_value());
        ASSERT_TRUE((*vault)->apply(history, {}).has_value());
    }
    Preferences preferences;
    // A count limit of 10,000 is above the 3000 clips, so only the one-MiB budget prunes.
    preferences.maxCount = 10'000;
    preferences.maxMiB = 1;
    settings->savePreferences(preferences);

    AppModel &m = start();
    // The same rule as the preferences: 10,000 clips, no day limit and 1 << 20 bytes, which is 1
    // MiB.
    const RetentionPolicy rule{10'000, std::nullopt, qint64(1) << 20};
    const QList<Clip> expected = rule.retaining(history, Clock::now());
    // The budget must really drop clips, or the comparison would prove nothing.
    ASSERT_LT(expected.size(), history.size());
    QList<QUuid> kept, expectedIds;
    for (const Clip &clip : m.clips())
        kept.append(clip.id);
    for (const Clip &clip : expected)
        expectedIds.append(clip.id);
    // Ids are compared in order, so the model must keep the same clips in the same sequence.
    EXPECT_EQ(kept, expectedIds);
}

} // namespace
} // namespace ostrel::test
