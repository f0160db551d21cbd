#include "app/model/preferences/SettingsStore.h"
#include "TestSupport.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/PrivateStorage.h"
#include "fixtures/SpoiledSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/Ostrel.conf");
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
    }
    void TearDown() override { DiagnosticLog::setDirectory({}); }

    QVariant raw(const QString &key) const { return raw(path, key); }
    static QVariant raw(const QString &file, const QString &key)
    {
        return QSettings(file, QSettings::IniFormat).value(key);
    }
    void writeRaw(const QString &key, const QVariant &value) const
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    static QByteArray readFile(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }
    QList<QJsonObject> diagnostics() const
    {
        QFile file(dir.path() + QStringLiteral("/diagnostics/pipeline.jsonl"));
        QList<QJsonObject> lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines << QJsonDocument::fromJson(line).object();
        return lines;
    }

    // The last line of the diagnostic log (empty when there is none).
    QJsonObject lastDiagnostic() const
    {
        const QList<QJsonObject> lines = diagnostics();
        return lines.isEmpty() ? QJsonObject() : lines.last();
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(SettingsStoreTest, PreferencesRoundTripAsJsonText)
{
    Preferences p;
    p.excludedApps
        = {QStringLiteral("com.example,app"), QStringLiteral("\"quoted\" \\ back/slash"), QStringLiteral("@日本語;#")};
    p.maxCount = 3;
    {
        auto store = SettingsStore::openFile(path);
        EXPECT_EQ(store->loadPreferences(), Preferences()); // nothing stored yet
        EXPECT_FALSE(store->unreadableError().has_value());
        ASSERT_TRUE(store->savePreferences(p));
    }
    // Stored as the record's JSON text, not a Qt-specific value.
    EXPECT_EQ(raw(SettingsStore::preferencesKey).toString().toUtf8(), p.encoded());
    auto reopened = SettingsStore::openFile(path);
    EXPECT_EQ(reopened->loadPreferences(), p);
    EXPECT_TRUE(diagnostics().isEmpty());
}

TEST_F(SettingsStoreTest, UnreadableRecordIsKeptBeforeTheFirstOverwrite)
{
    QJsonObject object = QJsonDocument::fromJson(Preferences().encoded()).object();
    object.insert(QStringLiteral("excludedApps"), QJsonArray{QStringLiteral("com.secret.Vault")});
    object.insert(QStringLiteral("fontSize"), QStringLiteral("big")); // one bad field
    const QString stored = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    writeRaw(SettingsStore::preferencesKey, stored);

    auto store = SettingsStore::openFile(path);
    EXPECT_EQ(store->loadPreferences(), Preferences()); // strict: nothing of the record survives
    ASSERT_TRUE(store->unreadableError().has_value());
    EXPECT_TRUE(store->unreadableError()->message.contains(QStringLiteral("fontSize")));
    EXPECT_EQ(raw(SettingsStore::preferencesKey).toString(), stored); // loading writes nothing
    EXPECT_FALSE(raw(SettingsStore::unreadablePreferencesKey).isValid());

    Preferences next;
    next.onboarded = true;
    ASSERT_TRUE(store->savePreferences(next));
    EXPECT_EQ(raw(SettingsStore::unreadablePreferencesKey).toString(), stored);
    EXPECT_EQ(raw(SettingsStore::preferencesKey).toString().toUtf8(), next.encoded());
    ASSERT_EQ(diagnostics().size(), 1);
    const QJsonObject line = diagnostics().first();
    EXPECT_EQ(line.value(QStringLiteral("stage")).toString(), QStringLiteral("preferences.unreadable"));
    const QJsonObject details = line.value(QStringLiteral("details")).toObject();
    EXPECT_EQ(details.value(QStringLiteral("copy")).toString(), SettingsStore::unreadablePreferencesKey);
    EXPECT_TRUE(details.value(QStringLiteral("reason")).toString().contains(QStringLiteral("fontSize")));
    EXPECT_FALSE(QJsonDocument(line).toJson().contains("com.secret.Vault")); // no stored values in the log

    // Later writes neither copy again nor log again.
    writeRaw(SettingsStore::unreadablePreferencesKey, QStringLiteral("kept"));
    ASSERT_TRUE(store->savePreferences(Preferences()));
    EXPECT_EQ(raw(SettingsStore::unreadablePreferencesKey).toString(), QStringLiteral("kept"));
    EXPECT_EQ(diagnostics().size(), 1);
}

// The defaults stand in for stored preferences only where something stored
// could not be read; where nothing is stored they are the user's own.
TEST_F(SettingsStoreTest, DefaultsStandInOnlyForPreferencesThatCouldNotBeRead)
{
    Preferences p;
    p.maxCount = 200;
    const struct {
        const char *title;
        QByteArray file; // empty: none
        bool record; // a readable record of `p` is written into it
        std::optional<SettingsStore::Unread> reason;
        bool nothingStored = false;
    } cases[] = {
        {"no file", {}, false, std::nullopt, true},
        {"a file without a record", "[General]\nother=1\n", false, std::nullopt, true},
        {"a record", "[General]\nother=1\n", true, std::nullopt},
        {"a record that does not decode", "[General]\npreferences.v1={broken\n", false,
         SettingsStore::Unread::recordUnreadable},
        {"a malformed file", "[General\nother=1\n", false, SettingsStore::Unread::fileMalformed},
        {"merge conflict markers", "[General]\n<<<<<<< HEAD\nother=1\n=======\nother=2\n>>>>>>> laptop\n", false,
         SettingsStore::Unread::fileMalformed},
        {"a line without '='", test::spoiled::strayLine("[General]\nother=1\n"), false,
         SettingsStore::Unread::fileMalformed},
        {"binary junk appended", test::spoiled::binaryJunk("[General]\nother=1\n"), false,
         SettingsStore::Unread::fileMalformed},
        {"the mark without a record", "[General]\npreferences.limitsStandIn.v1=recordUnreadable\n", false,
         SettingsStore::Unread::settingsMissing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(path);
        if (!c.file.isEmpty()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.file);
        }
        if (c.record)
            writeRaw(SettingsStore::preferencesKey, QString::fromUtf8(p.encoded()));
        auto store = SettingsStore::openFile(path);
        EXPECT_EQ(store->loadPreferences(), c.record ? p : Preferences());
        EXPECT_EQ(store->unread(), c.reason);
        EXPECT_FALSE(store->limitsStandIn().has_value());
        EXPECT_EQ(store->nothingStored(), c.nothingStored);
    }
}

// A file the settings reader finds malformed is never written (the reader
// would write back only what it understood): it stays byte for byte, the
// store starts from the defaults, keeps changes for the run and says why in
// the log. Malformed is any line the reader cannot parse, wherever it is.
TEST_F(SettingsStoreTest, AMalformedFileIsLeftAsItIsAndChangesLiveInMemory)
{
    Preferences mine;
    mine.maxCount = 200;
    Preferences theirs;
    theirs.maxCount = 50;
    const struct {
        const char *title;
        std::function<QByteArray(const QByteArray &)> spoil;
    } cases[] = {
        {"a section header left open", [](const QByteArray &file) { return file + "[Window\nwidth=3\n"; }},
        {"merge conflict markers",
         [&](const QByteArray &file) { return test::spoiled::conflictMarkers(file, theirs); }},
        {"a line without '='", test::spoiled::strayLine},
        {"binary junk appended", test::spoiled::binaryJunk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(path);
        writeRaw(SettingsStore::preferencesKey, QString::fromUtf8(mine.encoded()));
        const QByteArray bytes = c.spoil(readFile(path));
        ASSERT_NE(bytes, readFile(path));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }
        {
            auto store = SettingsStore::openFile(path);
            EXPECT_EQ(store->loadPreferences(), Preferences());
            EXPECT_EQ(store->unread(), SettingsStore::Unread::fileMalformed);
            EXPECT_TRUE(store->keepsInMemory());
            Preferences changed;
            changed.moveToFront = false;
            EXPECT_TRUE(store->savePreferences(changed, SettingsStore::Unread::fileMalformed));
            EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
            EXPECT_EQ(store->flag(SettingsStore::captureMigrationKey), true);
            EXPECT_TRUE(store->remove(SettingsStore::captureMigrationKey));
            EXPECT_EQ(store->loadPreferences(), changed);
        }
        EXPECT_EQ(readFile(path), bytes);
        // Read again in this process, it is still malformed.
        auto again = SettingsStore::openFile(path);
        EXPECT_EQ(again->loadPreferences(), Preferences());
        EXPECT_EQ(again->unread(), SettingsStore::Unread::fileMalformed);
        EXPECT_TRUE(again->setFlag(SettingsStore::captureMigrationKey, true));
        EXPECT_EQ(readFile(path), bytes);
        const QJsonObject last = lastDiagnostic();
        EXPECT_EQ(last.value(QStringLiteral("stage")).toString(), QStringLiteral("settings.file.unread"));
        EXPECT_EQ(last.value(QStringLiteral("details")).toObject().value(QStringLiteral("reason")).toString(),
                  QStringLiteral("fileMalformed"));
    }
}

// A file changed on disk while the store is open (edited by hand, a merge) is
// read again before the next write: one the reader finds malformed is not
// written over, by that write or any later one; the changes go on in memory
// for the run, and the next store of the file finds it malformed. A change
// the reader can parse is kept beside this run's.
TEST_F(SettingsStoreTest, AFileMadeMalformedWhileOpenIsNotWrittenOver)
{
    Preferences mine;
    mine.maxCount = 200;
    Preferences theirs;
    theirs.maxCount = 50;
    Preferences changed = mine;
    changed.moveToFront = false;
    const struct {
        const char *title;
        std::function<QByteArray(const QByteArray &)> spoil;
        bool malformed;
        std::function<bool(SettingsStore &)> write; // the first write after the change
    } cases[] = {
        {"a section header left open", test::spoiled::openSection, true,
         [&](SettingsStore &store) { return store.savePreferences(changed); }},
        {"merge conflict markers", [&](const QByteArray &file) { return test::spoiled::conflictMarkers(file, theirs); },
         true, [&](SettingsStore &store) { return store.savePreferences(changed); }},
        {"a line without '='", test::spoiled::strayLine, true,
         [](SettingsStore &store) { return store.remove(SettingsStore::captureMigrationKey); }},
        {"binary junk appended", test::spoiled::binaryJunk, true,
         [](SettingsStore &store) {
             return store.setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat"));
         }},
        {"a line added by hand", [](const QByteArray &file) { return file + "byHand=yes\n"; }, false,
         [&](SettingsStore &store) { return store.savePreferences(changed); }},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const QString file = dir.filePath(QStringLiteral("open-%1.conf").arg(++row));
        {
            QSettings seed(file, QSettings::IniFormat);
            seed.setValue(SettingsStore::preferencesKey, QString::fromUtf8(mine.encoded()));
        }
        auto store = SettingsStore::openFile(file);
        ASSERT_EQ(store->loadPreferences(), mine);
        ASSERT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true)); // written while well-formed
        const QByteArray bytes = c.spoil(readFile(file));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }

        EXPECT_TRUE(c.write(*store));
        EXPECT_TRUE(store->savePreferences(changed));
        EXPECT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat")));
        EXPECT_TRUE(store->remove(SettingsStore::captureMigrationKey));
        EXPECT_EQ(store->keepsInMemory(), c.malformed);
        EXPECT_EQ(store->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat"));
        EXPECT_FALSE(store->flag(SettingsStore::captureMigrationKey).has_value());
        EXPECT_EQ(store->loadPreferences(), changed);
        store.reset();

        auto reopened = SettingsStore::openFile(file);
        if (c.malformed) {
            EXPECT_EQ(readFile(file), bytes) << "written over";
            EXPECT_EQ(reopened->loadPreferences(), Preferences());
            EXPECT_EQ(reopened->unread(), SettingsStore::Unread::fileMalformed);
            const QJsonObject last = lastDiagnostic();
            EXPECT_EQ(last.value(QStringLiteral("stage")).toString(), QStringLiteral("settings.file.unread"));
            EXPECT_EQ(last.value(QStringLiteral("details")).toObject().value(QStringLiteral("reason")).toString(),
                      QStringLiteral("fileMalformed"));
        } else {
            EXPECT_EQ(reopened->loadPreferences(), changed);
            EXPECT_EQ(reopened->string(QStringLiteral("byHand")), QStringLiteral("yes"));
            EXPECT_EQ(reopened->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat"));
            EXPECT_FALSE(reopened->keepsInMemory());
        }
    }
}

// Whether a write reached the file is that write's own answer, not a problem
// the reader met before: a write that failed before this one.
TEST_F(SettingsStoreTest, AWritesSuccessIsItsOwn)
{
    Preferences p;
    p.moveToFront = false;
    const QString folder = dir.path() + QStringLiteral("/later");
    const QString file = folder + QStringLiteral("/Ostrel.conf");
    const struct {
        const char *title;
        std::function<void(SettingsStore &)> before; // what happened before the write
    } cases[] = {
        {"a write that failed",
         [&](SettingsStore &store) {
             ASSERT_TRUE(QDir(folder).removeRecursively());
             QFile blocker(folder); // a file where the folder belongs
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             blocker.close();
             EXPECT_FALSE(store.setFlag(SettingsStore::captureMigrationKey, true));
             ASSERT_TRUE(QFile::remove(folder));
             ASSERT_TRUE(QDir().mkpath(folder));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        auto store = SettingsStore::openFile(file);
        store->loadPreferences();
        c.before(*store);
        EXPECT_TRUE(store->savePreferences(p, SettingsStore::Unread::settingsMissing));
        auto reopened = SettingsStore::openFile(file);
        EXPECT_EQ(reopened->loadPreferences(), p) << "the record after the mark";
        EXPECT_EQ(reopened->limitsStandIn(), SettingsStore::Unread::settingsMissing);
        EXPECT_TRUE(store->savePreferences(p));
        EXPECT_FALSE(raw(file, SettingsStore::limitsStandInKey).isValid());
    }
}

// A record written while its history limits stand in for unread ones carries
// a mark that says so, which the next load reads back; a record written with
// the user's limits drops it. A mark of no known reason still stands in.
TEST_F(SettingsStoreTest, ARecordWrittenWhileItsLimitsStandInSaysSo)
{
    Preferences p;
    p.moveToFront = false;
    auto store = SettingsStore::openFile(path);
    ASSERT_TRUE(store->savePreferences(p, SettingsStore::Unread::linkLeadsNowhere));
    auto again = SettingsStore::openFile(path);
    EXPECT_EQ(again->loadPreferences(), p);
    EXPECT_FALSE(again->unread().has_value());
    EXPECT_EQ(again->limitsStandIn(), SettingsStore::Unread::linkLeadsNowhere);

    writeRaw(SettingsStore::limitsStandInKey, QStringLiteral("from a later version"));
    EXPECT_EQ(SettingsStore::openFile(path)->loadPreferences(), p);
    auto marked = SettingsStore::openFile(path);
    marked->loadPreferences();
    EXPECT_EQ(marked->limitsStandIn(), SettingsStore::Unread::recordUnreadable);

    ASSERT_TRUE(marked->savePreferences(p));
    EXPECT_FALSE(raw(SettingsStore::limitsStandInKey).isValid());
    auto mine = SettingsStore::openFile(path);
    EXPECT_EQ(mine->loadPreferences(), p);
    EXPECT_FALSE(mine->limitsStandIn().has_value());
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheUnreadableRecordPending)
{
    // The store's folder is a regular file, so nothing can be written.
    QFile blocker(dir.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto settings
        = std::make_unique<QSettings>(blocker.fileName() + QStringLiteral("/Ostrel.conf"), QSettings::IniFormat);
    settings->setValue(SettingsStore::preferencesKey, QStringLiteral("{broken"));
    SettingsStore store(std::move(settings));
    store.loadPreferences();
    ASSERT_TRUE(store.unreadableError().has_value());
    EXPECT_FALSE(store.savePreferences(Preferences()));
    // Nothing was copied, so nothing claims it was; the failed write is recorded.
    QStringList stages;
    for (const QJsonObject &line : diagnostics())
        stages.append(line.value(QStringLiteral("stage")).toString());
    EXPECT_EQ(stages, QStringList{QStringLiteral("settings.write.failed")});
}

TEST_F(SettingsStoreTest, FlagsAndTextsOfOtherFeatures)
{
    auto store = SettingsStore::openFile(path);
    EXPECT_FALSE(store->flag(SettingsStore::captureMigrationKey).has_value());
    ASSERT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
    ASSERT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat, \"app\"")));
    auto reopened = SettingsStore::openFile(path);
    EXPECT_EQ(reopened->flag(SettingsStore::captureMigrationKey), true);
    EXPECT_EQ(reopened->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat, \"app\""));
    ASSERT_TRUE(reopened->remove(SettingsStore::aiHandoffApplicationKey));
    EXPECT_FALSE(reopened->string(SettingsStore::aiHandoffApplicationKey).has_value());
    writeRaw(QStringLiteral("odd"), QStringLiteral("yes"));
    EXPECT_FALSE(SettingsStore::openFile(path)->flag(QStringLiteral("odd")).has_value());
}

// The settings reader reads some files as something other than what their
// lines say: a key given twice (the later silently wins, however it is spelt,
// before any header or in a header of another letter case), a line joined to
// the next by a backslash or a quote left open, a line cut short by ';', bytes
// that are not UTF-8. Such a file is malformed as any other, at start and when
// found so while open: never written, and told. Lines as the store writes them
// are read as always.
TEST_F(SettingsStoreTest, AFileTheReaderReadsAsSomethingElseIsMalformed)
{
    Preferences mine;
    mine.maxCount = 200;
    Preferences theirs;
    theirs.maxCount = 50;
    const struct {
        const char *title;
        std::function<QByteArray(const QByteArray &)> spoil;
        bool malformed = true;
    } cases[] = {
        {"the record twice, theirs second", [&](const QByteArray &f) { return test::spoiled::recordTwice(f, theirs); }},
        {"the record twice, theirs spelt otherwise",
         [&](const QByteArray &f) { return test::spoiled::recordTwiceSpeltOtherwise(f, theirs); }},
        {"their record before the header",
         [&](const QByteArray &f) { return test::spoiled::recordBeforeTheHeader(f, theirs); }},
        {"their record under [general]",
         [&](const QByteArray &f) { return test::spoiled::recordInLowerCaseGeneral(f, theirs); }},
        {"a backslash ending the line before the record", test::spoiled::backslashBeforeRecord},
        {"a quote left open before the record", test::spoiled::openQuoteBeforeRecord},
        {"a ';' ending a line early", [](const QByteArray &f) { return f + "note=a;b\n"; }},
        {"a section the store never writes", [](const QByteArray &f) { return f + "[Window]\nwidth=3\n"; }},
        {"the section [%General]", [](const QByteArray &f) { return f + "[%General]\nwidth=3\n"; }},
        {"bytes that are not UTF-8", [](const QByteArray &f) { return f + "note=\xff\xfe\n"; }},
        {"a carriage return inside a line", [](const QByteArray &f) { return f + "note=a\rwidth=3\n"; }},
        {"comments, blank lines and line ends written elsewhere",
         [](const QByteArray &f) {
             QByteArray crlf = f;
             crlf.replace("\n", "\r\n");
             return "; kept by hand\n\n" + crlf + "  ; another note\n\n";
         },
         false},
        {"values as the writer writes them",
         [](const QByteArray &f) {
             QTemporaryDir other;
             const QString written = other.filePath(QStringLiteral("w.conf"));
             {
                 QSettings w(written, QSettings::IniFormat);
                 w.setValue(QStringLiteral("odd"), QStringLiteral("a;b=c, \"d\" \\e\nf \u3042 "));
                 w.setValue(QStringLiteral("flag"), true);
             }
             QFile in(written);
             if (!in.open(QIODevice::ReadOnly))
                 return QByteArray();
             QByteArray lines = in.readAll();
             lines.replace("[General]\n", "");
             return f + lines;
         },
         false},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const QString file = dir.filePath(QStringLiteral("else-%1.conf").arg(++row));
        {
            QSettings seed(file, QSettings::IniFormat);
            seed.setValue(SettingsStore::preferencesKey, QString::fromUtf8(mine.encoded()));
        }
        const QByteArray bytes = c.spoil(readFile(file));
        ASSERT_NE(bytes, readFile(file));
        const auto put = [&] {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        };
        Preferences changed;
        changed.moveToFront = false;

        // Found at start.
        put();
        {
            auto store = SettingsStore::openFile(file);
            EXPECT_EQ(store->loadPreferences(), c.malformed ? Preferences() : mine);
            EXPECT_EQ(store->unread(),
                      c.malformed ? std::optional(SettingsStore::Unread::fileMalformed) : std::nullopt);
            EXPECT_EQ(store->keepsInMemory(), c.malformed);
            EXPECT_TRUE(store->savePreferences(changed));
            EXPECT_EQ(store->loadPreferences(), changed);
        }
        if (c.malformed) {
            EXPECT_EQ(readFile(file), bytes) << "written over";
        } else {
            EXPECT_EQ(SettingsStore::openFile(file)->loadPreferences(), changed);
            continue;
        }

        // Found while open: made so by another program after the store read it.
        ASSERT_TRUE(QFile::remove(file));
        {
            QSettings seed(file, QSettings::IniFormat);
            seed.setValue(SettingsStore::preferencesKey, QString::fromUtf8(mine.encoded()));
        }
        auto store = SettingsStore::openFile(file);
        QList<SettingsStore::Trouble> told;
        store->setTroubleHandler([&](SettingsStore::Trouble t) {
            told.append(t);
            return true;
        });
        ASSERT_EQ(store->loadPreferences(), mine);
        ASSERT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
        put();
        EXPECT_TRUE(store->savePreferences(changed));
        EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, false));
        EXPECT_TRUE(store->keepsInMemory());
        EXPECT_EQ(store->loadPreferences(), changed);
        EXPECT_EQ(told, QList<SettingsStore::Trouble>{SettingsStore::Trouble::fileMalformed}) << "told once";
        store.reset();
        EXPECT_EQ(readFile(file), bytes) << "written over while open";
        auto reopened = SettingsStore::openFile(file);
        EXPECT_EQ(reopened->loadPreferences(), Preferences());
        EXPECT_EQ(reopened->unread(), SettingsStore::Unread::fileMalformed);
    }
}

// A write that does not reach the file (a full disk, a folder that cannot be
// written) answers false, is recorded in the log, and is told once: again
// only after a write was made since.
TEST_F(SettingsStoreTest, AWriteThatFailsIsLoggedAndToldOnce)
{
    const QString folder = dir.filePath(QStringLiteral("place"));
    const QString file = folder + QStringLiteral("/Ostrel.conf");
    const bool root = ::geteuid() == 0;
    struct Mount {
        QString at;
        ~Mount()
        {
            if (!at.isEmpty())
                ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        }
    };
    const struct {
        const char *title;
        std::function<bool(Mount &)> prepare; // the folder, before the store opens; false: not possible here
        std::function<void()> spoil; // the writes fail from now on
        std::function<void()> mend;
    } cases[] = {
        {"a file where the folder belongs", [&](Mount &) { return QDir().mkpath(folder); },
         [&] {
             ASSERT_TRUE(QDir(folder).removeRecursively());
             QFile blocker(folder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [&] {
             ASSERT_TRUE(QFile::remove(folder));
             ASSERT_TRUE(QDir().mkpath(folder));
         }},
        {"a full disk",
         [&](Mount &mount) {
             if (!root || !QDir().mkpath(folder)
                 || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
                 return false;
             mount.at = folder;
             return true;
         },
         [&] {
             QFile filler(folder + QStringLiteral("/filler"));
             ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
             const QByteArray block(4096, 'x');
             while (filler.write(block) == block.size() && filler.flush()) {}
         },
         [&] { ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/filler"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QFile::remove(dir.filePath(QStringLiteral("diagnostics/pipeline.jsonl")));
        Mount mount;
        if (!c.prepare(mount)) {
            std::cout << "skipped " << c.title << ": needs root and a tmpfs mount\n";
            continue;
        }
        auto store = SettingsStore::openFile(file);
        QList<SettingsStore::Trouble> told;
        store->setTroubleHandler([&](SettingsStore::Trouble t) {
            told.append(t);
            return true;
        });
        ASSERT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
        c.spoil();
        Preferences p;
        p.folders = {QStringLiteral("Work")};
        EXPECT_FALSE(store->savePreferences(p));
        EXPECT_FALSE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat")));
        EXPECT_EQ(told, QList<SettingsStore::Trouble>{SettingsStore::Trouble::writeFailed});
        int failures = 0;
        for (const QJsonObject &line : diagnostics())
            failures += line.value(QStringLiteral("stage")).toString() == QStringLiteral("settings.write.failed");
        EXPECT_EQ(failures, 2);
        c.mend();
        EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, false));
        c.spoil();
        EXPECT_FALSE(store->remove(SettingsStore::captureMigrationKey));
        EXPECT_EQ(told.size(), 2) << "told again after a write was made";
        c.mend();
    }
}

// A file another program changed is read again before the next write without
// the temporary folder: the write is made whatever that folder is, and the
// private copy of the file is made beside it and gone after.
TEST_F(SettingsStoreTest, AChangedFileIsReadAgainWithoutTheTemporaryFolder)
{
    const QString folder = dir.filePath(QStringLiteral("own"));
    const QString file = folder + QStringLiteral("/Ostrel.conf");
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    {
        QFile plain(notAFolder);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QByteArray previous = qgetenv("TMPDIR");
    const struct {
        const char *title;
        QString tmp;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone"))},
        {"not a folder", notAFolder},
        {"under a file", notAFolder + QStringLiteral("/below")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        auto store = SettingsStore::openFile(file);
        ASSERT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::Append));
            out.write("byHand=yes\n");
        }
        qputenv("TMPDIR", QFile::encodeName(c.tmp));
        const bool written = store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat"));
        qputenv("TMPDIR", previous);
        EXPECT_TRUE(written);
        EXPECT_FALSE(store->keepsInMemory());
        auto reopened = SettingsStore::openFile(file);
        EXPECT_EQ(reopened->string(QStringLiteral("byHand")), QStringLiteral("yes"));
        EXPECT_EQ(reopened->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat"));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Ostrel.conf")});
    }
    if (previous.isNull())
        qunsetenv("TMPDIR");
}

TEST_F(SettingsStoreTest, StoreWithoutSettingsKeepsNothing)
{
    auto store = SettingsStore::openNone();
    EXPECT_FALSE(store->isPersistent());
    Preferences p;
    p.paused = true;
    EXPECT_FALSE(store->savePreferences(p));
    EXPECT_EQ(store->loadPreferences(), Preferences());
    EXPECT_FALSE(store->setFlag(SettingsStore::captureMigrationKey, true));
    EXPECT_FALSE(store->flag(SettingsStore::captureMigrationKey).has_value());
}

TEST(SettingsStoreLocation, UserStoreLivesUnderTheConfigFolder)
{
    auto store = SettingsStore::openUserStore();
    EXPECT_TRUE(store->isPersistent());
    // QStandardPaths test mode is on: the file is under the test config folder.
    QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"), QStringLiteral("Ostrel"));
    EXPECT_EQ(probe.fileName(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + QStringLiteral("/Ostrel/Ostrel.conf"));
}

TEST(SettingsStoreLocation, UserStoreFolderAndFileAreTheOwnersOnly)
{
    // Modes only: the owner is the user running the test either way.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const mode_t mask = ::umask(022);
    const auto mode = [](const QString &path) {
        struct stat entry {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &entry), 0) << path.toStdString();
        return entry.st_mode & 07777;
    };
    const QString folder = config.filePath(QStringLiteral("Ostrel"));
    const QString file = folder + QStringLiteral("/Ostrel.conf");
    // A first start, then one after a start that left both open to others.
    for (const bool loose : {false, true}) {
        SCOPED_TRACE(loose ? "loose" : "first");
        if (loose) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        }
        auto store = SettingsStore::openUserStore();
        Preferences p;
        p.excludedApps = {QStringLiteral("org.example.Secret")};
        ASSERT_TRUE(store->savePreferences(p));
        ASSERT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("x")));
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(file), 0600u);
        EXPECT_EQ(store->loadPreferences(), p);
    }
    ::umask(mask);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
}

} // namespace

namespace {

// The user's store in a config folder of the test's own, with a file of
// someone's elsewhere that must stay as it is.
class UserStoreLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config());
        ASSERT_TRUE(QDir().mkpath(config()));
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
        DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
        DiagnosticLog::setDirectory({});
    }

    QString config() const { return dir.filePath(QStringLiteral("config")); }
    QString folder() const { return config() + QStringLiteral("/Ostrel"); }
    QString file() const { return folder() + QStringLiteral("/Ostrel.conf"); }
    QString elsewhere() const { return dir.filePath(QStringLiteral("elsewhere")); }
    // A settings file holding a record that is not the defaults, as another owner's file.
    static QByteArray foreignSettings()
    {
        Preferences p;
        p.maxCount = 40;
        return "[General]\npreferences.v1=" + QJsonDocument::fromJson(p.encoded()).toJson(QJsonDocument::Compact)
            + "\nother=kept\n";
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray read(const QString &path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return "(not a file)"; // a pipe is never opened: that would wait for a writer
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }
    // The state of a path, link not followed: type, owner, mode, size, time.
    static std::string entry(const QString &path)
    {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return "(missing)";
        return QStringLiteral("%1 %2 %3 %4 %5.%6")
            .arg(info.st_mode, 0, 8)
            .arg(info.st_uid)
            .arg(info.st_nlink)
            .arg(info.st_size)
            .arg(info.st_mtim.tv_sec)
            .arg(info.st_mtim.tv_nsec)
            .toStdString();
    }
    int refusals() const
    {
        QFile log(dir.filePath(QStringLiteral("diagnostics/pipeline.jsonl")));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("\"stage\":\"settings.store.refused\"")) : 0;
    }

    QTemporaryDir dir;
    QString previous;
};

// A link in place of the file or the folder that leads nowhere or to anything
// but the user's own plain file or folder, a second name of the file, or a
// folder of another owner: the store starts on the defaults, keeps every change
// in memory for the run, says why once, and never writes there or through.
TEST_F(UserStoreLinks, TheStoreIsKeptInMemoryAndNothingOutsideIsTouched)
{
    const bool root = ::geteuid() == 0;
    const auto giveAway = [](const QString &path) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
    };
    using Unread = SettingsStore::Unread;
    struct Case {
        const char *title;
        Unread reason;
        std::function<QString()> make; // the path that must stay as it is; empty: not possible here
    } cases[] = {
        {"the file is a link to another owner's file", Unread::otherOwner,
         [&] {
             if (!root)
                 return QString(); // only root can give a file away
             const QString target = elsewhere() + QStringLiteral("/passwd");
             write(target, "root:x:0:0::/root:/bin/sh\nuser:x:1000:1000::/home/user:/bin/sh\n");
             giveAway(target);
             QDir().mkpath(folder());
             QFile::link(target, file());
             return target;
         }},
        {"the file is a link to nothing yet", Unread::linkLeadsNowhere,
         [&] {
             QDir().mkpath(folder());
             QFile::link(elsewhere() + QStringLiteral("/made"), file());
             return elsewhere() + QStringLiteral("/made");
         }},
        {"the file is a link to a file with a second name", Unread::notOwnFile,
         [&] {
             const QString target = elsewhere() + QStringLiteral("/linked");
             write(target, foreignSettings());
             ::link(QFile::encodeName(target).constData(),
                    QFile::encodeName(elsewhere() + QStringLiteral("/linked-too")).constData());
             QDir().mkpath(folder());
             QFile::link(target, file());
             return target;
         }},
        {"the file is a link to a pipe", Unread::notOwnFile,
         [&] {
             const QString target = elsewhere() + QStringLiteral("/pipe");
             ::mkfifo(QFile::encodeName(target).constData(), 0600);
             QDir().mkpath(folder());
             QFile::link(target, file());
             return target;
         }},
        {"the file is a link to a folder", Unread::notOwnFile,
         [&] {
             const QString target = elsewhere() + QStringLiteral("/a-folder");
             QDir().mkpath(target);
             QDir().mkpath(folder());
             QFile::link(target, file());
             return target;
         }},
        {"the file has a second name", Unread::notOwnFile,
         [&] {
             const QString target = elsewhere() + QStringLiteral("/second");
             write(target, foreignSettings());
             QDir().mkpath(folder());
             ::link(QFile::encodeName(target).constData(), QFile::encodeName(file()).constData());
             return target;
         }},
        {"the folder is a link to another owner's folder", Unread::otherOwner,
         [&] {
             if (!root)
                 return QString();
             const QString target = elsewhere() + QStringLiteral("/theirs");
             QDir().mkpath(target);
             write(target + QStringLiteral("/Ostrel.conf"), foreignSettings());
             giveAway(target + QStringLiteral("/Ostrel.conf"));
             giveAway(target);
             QFile::link(target, folder());
             return target + QStringLiteral("/Ostrel.conf");
         }},
        {"the folder is a link to nothing", Unread::linkLeadsNowhere,
         [&] {
             QFile::link(elsewhere() + QStringLiteral("/gone"), folder());
             return elsewhere() + QStringLiteral("/gone");
         }},
        {"the folder is a link to a file", Unread::notOwnFile,
         [&] {
             const QString target = elsewhere() + QStringLiteral("/not-a-folder");
             write(target, foreignSettings());
             QFile::link(target, folder());
             return target;
         }},
        {"the folder is another owner's", Unread::otherOwner,
         [&] {
             if (!root)
                 return QString(); // only root can give a folder away
             QDir().mkpath(folder());
             write(file(), foreignSettings());
             ::chmod(QFile::encodeName(folder()).constData(), 0755);
             giveAway(file());
             giveAway(folder());
             return file();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(folder()); // the link, never what it points to
        QDir(folder()).removeRecursively();
        const QString kept = c.make();
        if (kept.isEmpty()) {
            std::cout << "skipped " << c.title << ": needs root to make a file or folder of another owner\n";
            continue;
        }
        const std::string keptEntry = entry(kept);
        const QByteArray keptBytes = read(kept);
        // A link in the folder's place or a folder of another owner stays as it is.
        struct stat place {};
        ::lstat(QFile::encodeName(folder()).constData(), &place);
        const bool ownFolder = S_ISDIR(place.st_mode) && place.st_uid == ::geteuid();
        const std::string folderEntry = entry(folder());
        const QStringList elsewhereBefore = QDir(elsewhere()).entryList(QDir::AllEntries | QDir::Hidden);
        const int before = refusals();
        {
            auto store = SettingsStore::openUserStore();
            EXPECT_FALSE(store->isPersistent());
            ASSERT_TRUE(store->refused().has_value());
            EXPECT_EQ(store->refused()->domain, PrivateStorage::domain);
            EXPECT_EQ(store->loadPreferences(), Preferences()) << "read through";
            EXPECT_EQ(store->unread(), c.reason);
            EXPECT_FALSE(store->string(QStringLiteral("other")).has_value());
            // Changes live on for the run.
            Preferences p;
            p.maxCount = 60;
            EXPECT_TRUE(store->savePreferences(p));
            EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
            EXPECT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("x")));
            EXPECT_TRUE(store->remove(SettingsStore::aiHandoffApplicationKey));
            EXPECT_EQ(store->loadPreferences(), p);
            EXPECT_EQ(store->flag(SettingsStore::captureMigrationKey), true);
            EXPECT_FALSE(store->string(SettingsStore::aiHandoffApplicationKey).has_value());
        }
        EXPECT_EQ(refusals(), before + 1) << "said once";
        EXPECT_EQ(entry(kept), keptEntry);
        EXPECT_EQ(read(kept), keptBytes);
        if (!ownFolder) {
            EXPECT_EQ(entry(folder()), folderEntry);
        }
        EXPECT_EQ(QDir(elsewhere()).entryList(QDir::AllEntries | QDir::Hidden), elsewhereBefore);
    }
}

// The user's own settings folder that they closed to themselves (mode 000) is
// theirs: what is said is that it cannot be read. Root reads any folder, so
// as root the store is opened by an unprivileged child in a folder of its own.
TEST_F(UserStoreLinks, TheUsersOwnFolderThatCannotBeReadIsSaidSo)
{
    using Unread = SettingsStore::Unread;
    const auto opened = [this]() -> int {
        if (!QDir().mkpath(folder()) || ::chmod(QFile::encodeName(folder()).constData(), 0) != 0)
            return 90;
        auto store = SettingsStore::openUserStore();
        store->loadPreferences();
        const std::optional<Unread> reason = store->unread();
        ::chmod(QFile::encodeName(folder()).constData(), 0700);
        if (store->isPersistent())
            return 91;
        return reason ? int(*reason) : 92;
    };
    int result = 0;
    if (::geteuid() == 0) {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0711);
        ASSERT_EQ(::chown(QFile::encodeName(config()).constData(), 65534, 65534), 0);
        result = test::runAsUnprivilegedChild(opened);
    } else {
        result = opened();
    }
    EXPECT_EQ(result, int(Unread::fileUnreadable)) << "the reason given (see SettingsStore::Unread)";
}

// The file's place is checked again before each write: a link put there while
// Ostrel runs that leads to anything but the user's own file is not written
// through; what was stored goes on in memory.
TEST_F(UserStoreLinks, ALinkPutInPlaceWhileRunningIsNotWrittenThrough)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *title;
        std::function<QString()> make; // the link's target; empty: not possible here
    } cases[] = {
        {"to a file with a second name",
         [&] {
             const QString target = elsewhere() + QStringLiteral("/target");
             write(target, "untouched\n");
             ::link(QFile::encodeName(target).constData(),
                    QFile::encodeName(elsewhere() + QStringLiteral("/target-too")).constData());
             return target;
         }},
        {"to nothing", [&] { return elsewhere() + QStringLiteral("/nothing"); }},
        {"to another owner's file",
         [&] {
             if (!root)
                 return QString();
             const QString target = elsewhere() + QStringLiteral("/theirs");
             write(target, "untouched\n");
             EXPECT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
             return target;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(file());
        auto store = SettingsStore::openUserStore();
        ASSERT_TRUE(store->isPersistent());
        Preferences p;
        p.maxCount = 60;
        ASSERT_TRUE(store->savePreferences(p));
        ASSERT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat")));

        const QString target = c.make();
        if (target.isEmpty()) {
            std::cout << "skipped " << c.title << ": needs root to make a file of another owner\n";
            continue;
        }
        const QByteArray before = read(target);
        const std::string targetEntry = entry(target);
        ASSERT_TRUE(QFile::remove(file()));
        ASSERT_TRUE(QFile::link(target, file()));
        const int refusedBefore = refusals();
        p.maxCount = 80;
        EXPECT_TRUE(store->savePreferences(p));
        EXPECT_FALSE(store->isPersistent());
        EXPECT_TRUE(store->refused().has_value());
        EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
        EXPECT_EQ(store->loadPreferences(), p);
        EXPECT_EQ(store->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat"));
        EXPECT_EQ(store->flag(SettingsStore::captureMigrationKey), true);
        store.reset();
        EXPECT_EQ(read(target), before);
        EXPECT_EQ(entry(target), targetEntry);
        EXPECT_EQ(refusals(), refusedBefore + 1);
    }
}

// A dotfile manager's link to the user's own file, or to a folder of theirs in
// place of the folder, is read through and written through: the file it leads
// to takes each change (0600) and the link stays a link to it.
TEST_F(UserStoreLinks, ALinkToTheUsersOwnFileOrFolderIsReadAndWrittenThrough)
{
    const QString dotfiles = dir.filePath(QStringLiteral("dotfiles"));
    struct Case {
        const char *title;
        QString link; // the link made
        QString target; // what it leads to
        QString stored; // the settings file behind it
    } cases[] = {
        {"the file", file(), dotfiles + QStringLiteral("/Ostrel.conf"), dotfiles + QStringLiteral("/Ostrel.conf")},
        {"the folder", folder(), dotfiles + QStringLiteral("/Ostrel"),
         dotfiles + QStringLiteral("/Ostrel/Ostrel.conf")},
    };
    Preferences stored;
    stored.maxCount = 200;
    stored.excludedApps = {QStringLiteral("org.example.Secret")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(folder());
        QDir(folder()).removeRecursively();
        QDir(dotfiles).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.stored).absolutePath()));
        {
            QSettings seed(c.stored, QSettings::IniFormat);
            seed.setValue(SettingsStore::preferencesKey, QString::fromUtf8(stored.encoded()));
            seed.setValue(QStringLiteral("other"), QStringLiteral("kept"));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(c.stored).constData(), 0644), 0);
        // The user's own folder the link leads into keeps the mode they gave it.
        ASSERT_EQ(::chmod(QFile::encodeName(dotfiles).constData(), 0755), 0);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(c.target, c.link));
        {
            auto store = SettingsStore::openUserStore();
            EXPECT_TRUE(store->isPersistent());
            EXPECT_FALSE(store->refused().has_value());
            EXPECT_EQ(store->loadPreferences(), stored);
            EXPECT_FALSE(store->unread().has_value());
            EXPECT_EQ(store->string(QStringLiteral("other")), QStringLiteral("kept"));
            Preferences changed = stored;
            changed.maxCount = 300;
            ASSERT_TRUE(store->savePreferences(changed));
        }
        EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target) << "the link was replaced";
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(c.stored).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(dotfiles).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u) << "the folder holding the linked file was changed";
        EXPECT_TRUE(QSettings(c.stored, QSettings::IniFormat)
                        .value(SettingsStore::preferencesKey)
                        .toString()
                        .contains(QStringLiteral("\"maxCount\":300")));
        EXPECT_EQ(refusals(), 0);
    }
}

} // namespace

namespace {

// Only the user's own file is read: not the organisation's file beside its
// folder, nor the system's copies, which a settings object of the
// application's name also reads. Broken, they do not make the user's good
// file malformed; well-formed, they feed no value in; and they stay as they are.
TEST_F(UserStoreLinks, OnlyTheUsersOwnFileIsRead)
{
    const QString system = dir.filePath(QStringLiteral("system"));
    ASSERT_TRUE(QDir().mkpath(system + QStringLiteral("/Ostrel")));
    const QString previousSystem = QFileInfo(QFileInfo(QSettings(QSettings::NativeFormat, QSettings::SystemScope,
                                                                 QStringLiteral("o"), QStringLiteral("a"))
                                                           .fileName())
                                                 .absolutePath())
                                       .absolutePath();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system);
    Preferences mine;
    mine.maxCount = 200;
    const QByteArray broken = "[General\n<<<<<<< HEAD\n";
    const struct {
        const char *title;
        QString place;
    } places[] = {
        {"the organisation's file beside the folder", config() + QStringLiteral("/Ostrel.conf")},
        {"the system's copy", system + QStringLiteral("/Ostrel/Ostrel.conf")},
        {"the system's organisation file", system + QStringLiteral("/Ostrel.conf")},
    };
    for (const auto &place : places) {
        for (const bool wellFormed : {false, true}) {
            SCOPED_TRACE(std::string(place.title) + (wellFormed ? ", well-formed" : ", broken"));
            QDir(folder()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder()));
            {
                QSettings seed(file(), QSettings::IniFormat);
                seed.setValue(SettingsStore::preferencesKey, QString::fromUtf8(mine.encoded()));
            }
            const QByteArray other = wellFormed ? foreignSettings() : broken;
            write(place.place, other);
            {
                auto store = SettingsStore::openUserStore();
                EXPECT_FALSE(store->keepsInMemory());
                EXPECT_EQ(store->loadPreferences(), mine);
                EXPECT_FALSE(store->unread().has_value());
                EXPECT_FALSE(store->string(QStringLiteral("other")).has_value()) << "a value fed in";
                EXPECT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat")));
            }
            auto reopened = SettingsStore::openFile(file());
            EXPECT_EQ(reopened->loadPreferences(), mine);
            EXPECT_EQ(reopened->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat"));
            EXPECT_FALSE(reopened->string(QStringLiteral("other")).has_value());
            EXPECT_EQ(read(place.place), other);
            QFile::remove(place.place);
        }
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, previousSystem);
}

} // namespace
