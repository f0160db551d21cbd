// The application's start on the real X11 clipboard with a long history in a
// real vault: other applications copy while the history loads (the event loop
// does not run then; the copies are noticed afterwards).

#include "fixtures/ShellFixture.h"

#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "platform/pasteboard/X11Pasteboard.h"

#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ostrel::test {
namespace {

constexpr int historySize = 3000;

// Another application's copy: a process that takes the clipboard with a text
// and holds it until another client takes the clipboard (then it ends).
class OtherApplicationCopy {
public:
    explicit OtherApplicationCopy(const QString &prefix)
    {
        m_process.start(QStringLiteral(OSTREL_PASTEBOARD_OWNER), {QStringLiteral("--series=1,0,") + prefix});
        m_text = prefix + QLatin1Char('1');
    }
    ~OtherApplicationCopy()
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
        m_process.waitForFinished(10000);
    }
    OtherApplicationCopy(const OtherApplicationCopy &) = delete;
    OtherApplicationCopy &operator=(const OtherApplicationCopy &) = delete;

    // The text on the clipboard.
    const QString &text() const { return m_text; }

    // Waits, without running this process's event loop, until the copy is on
    // the clipboard (the X server has made the process its owner).
    bool waitUntilOwned()
    {
        if (!m_process.waitForStarted(30000))
            return false;
        while (!m_output.contains("ready\n")) {
            if (!m_process.waitForReadyRead(30000))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }

private:
    QProcess m_process;
    QString m_text;
    QByteArray m_output;
};

// The vault as the application opens it, with something happening at the
// start and at the end of its load, inside the application's start.
class ObservedLoad final : public ClipStore {
public:
    ObservedLoad(std::unique_ptr<ClipStore> inner, std::function<void()> atStart, std::function<void()> atEnd)
        : m_inner(std::move(inner)), m_atStart(std::move(atStart)), m_atEnd(std::move(atEnd))
    {}
    Result<QList<Clip>> load() override
    {
        m_atStart();
        Result<QList<Clip>> loaded = m_inner->load();
        m_atEnd();
        return loaded;
    }
    qsizetype unopenedRecords() const override { return m_inner->unopenedRecords(); }
    Result<Sealed> seal(const QList<Clip> &upsert) override { return m_inner->seal(upsert); }
    Written write(const Sealed &upsert, const QList<QUuid> &remove, Partial partial) override
    {
        return m_inner->write(upsert, remove, partial);
    }
    std::shared_ptr<const StoredBodies> storedBodies() const override { return m_inner->storedBodies(); }

private:
    std::unique_ptr<ClipStore> m_inner;
    std::function<void()> m_atStart;
    std::function<void()> m_atEnd;
};

// The application over the real X11 clipboard and a vault holding a long
// history. De-duplication is off: a copy recorded twice shows as two clips.
struct StartWithCopies : ShellFixture {
    std::shared_ptr<MemoryKeyStore> keyStore = std::make_shared<MemoryKeyStore>();
    QString directory = dir.path() + QStringLiteral("/app");
    int loads = 0;

    void writeHistory()
    {
        auto store = VaultClipStore::opener(keyStore)(ClipStoreRequest{.directory = directory});
        ASSERT_TRUE(store) << store.error().message.toStdString();
        QList<Clip> clips;
        clips.reserve(historySize);
        for (int i = 0; i < historySize; ++i)
            clips.append(Clip::fromText(QStringLiteral("履歴 %1 ").arg(i).repeated(8), QStringLiteral("test")));
        ASSERT_TRUE((*store)->apply(clips, {}));
    }

    // Leaves `copy` on the clipboard as it is before the application starts:
    // Qt has taken its notice of the new owner, nothing listens to it yet.
    ::testing::AssertionResult copyBeforeLaunch(OtherApplicationCopy &copy)
    {
        bool noticed = false;
        QObject guard;
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &guard,
                         [&](QClipboard::Mode mode) { noticed = noticed || mode == QClipboard::Clipboard; });
        if (!copy.waitUntilOwned())
            return ::testing::AssertionFailure() << "the copy before the start was not made";
        if (!waitUntil([&] { return noticed; }, 30000))
            return ::testing::AssertionFailure() << "Qt never noticed the copy before the start";
        return ::testing::AssertionSuccess();
    }

    // Starts the application as its executable does (the clipboard first,
    // then the model with its history, then the watch); `atLoadStart` and
    // `atLoadEnd` run inside the history's load.
    void launchWithLoad(std::function<void()> atLoadStart, std::function<void()> atLoadEnd)
    {
        AppDelegate::Backends backends = fakeBackends();
        Preferences preferences;
        preferences.maxCount = historySize * 2;
        preferences.deduplicate = false;
        backends.services.settings->savePreferences(preferences);
        backends.services.keyStore = keyStore;
        backends.services.pasteboard = std::make_shared<X11Pasteboard>();
        backends.services.openStore = [this, atLoadStart = std::move(atLoadStart), atLoadEnd = std::move(atLoadEnd)](
                                          const ClipStoreRequest &request) -> Result<std::unique_ptr<ClipStore>> {
            auto opened = VaultClipStore::opener(keyStore)(request);
            if (!opened)
                return fail(opened.error());
            ++loads;
            return std::make_unique<ObservedLoad>(std::move(*opened), atLoadStart, atLoadEnd);
        };
        launch(std::move(backends));
    }

    qsizetype recorded(const QString &text) const
    {
        const QList<Clip> &clips = model().clips();
        return std::count_if(clips.cbegin(), clips.cend(), [&](const Clip &clip) { return clip.text == text; });
    }

    // Another application copies after the start and the copy is recorded:
    // the watch has dealt with every copy made before it by then.
    ::testing::AssertionResult recordsALaterCopy()
    {
        OtherApplicationCopy later(QStringLiteral("after the start "));
        if (!later.waitUntilOwned())
            return ::testing::AssertionFailure() << "the copy after the start was not made";
        if (!waitUntil([&] { return recorded(later.text()) > 0; }, 60000))
            return ::testing::AssertionFailure() << "the copy after the start was never recorded";
        return ::testing::AssertionSuccess();
    }
};

// The application's start with what was on the clipboard before it.
class ApplicationStartX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_REQUIRE_X11();
        ASSERT_NO_FATAL_FAILURE(start.writeHistory());
        beforeStart = std::make_unique<OtherApplicationCopy>(QStringLiteral("before the start "));
        ASSERT_TRUE(start.copyBeforeLaunch(*beforeStart));
    }

    // Starts the application; `atLoadStart` and `atLoadEnd` make copies inside
    // the history's load, `atLoadEnd` says whether they were made.
    ::testing::AssertionResult launchCopyingDuringLoad(std::function<void()> atLoadStart,
                                                       std::function<bool()> atLoadEnd)
    {
        start.launchWithLoad(std::move(atLoadStart),
                             [this, atLoadEnd = std::move(atLoadEnd)] { madeDuringLoad = atLoadEnd(); });
        if (start.loads != 1)
            return ::testing::AssertionFailure() << "the history was loaded " << start.loads << " times";
        if (!madeDuringLoad)
            return ::testing::AssertionFailure() << "the copies during the load were not made";
        if (start.model().storageError())
            return ::testing::AssertionFailure() << start.model().storageError()->toStdString();
        if (!start.model().watch().isMonitoring())
            return ::testing::AssertionFailure() << "the clipboard is not watched";
        return ::testing::AssertionSuccess();
    }

    // `text` is recorded, then a copy made after the start: whatever the
    // watch records of the copies before it is recorded by then.
    ::testing::AssertionResult recordsWithEverythingBefore(const QString &text)
    {
        if (!waitUntil([&] { return start.recorded(text) > 0; }, 60000))
            return ::testing::AssertionFailure() << "the copy made while the history loaded was lost";
        return start.recordsALaterCopy();
    }

    StartWithCopies start;
    std::unique_ptr<OtherApplicationCopy> beforeStart;
    bool madeDuringLoad = false;
};

TEST_F(ApplicationStartX11, RecordsOnceACopyMadeWhileTheHistoryLoads)
{
    // The copy is made while the vault is being read.
    std::unique_ptr<OtherApplicationCopy> duringLoad;
    ASSERT_TRUE(launchCopyingDuringLoad(
        [&] { duringLoad = std::make_unique<OtherApplicationCopy>(QStringLiteral("while loading ")); },
        [&] { return duringLoad->waitUntilOwned(); }));

    ASSERT_TRUE(recordsWithEverythingBefore(duringLoad->text()));
    EXPECT_EQ(start.recorded(duringLoad->text()), 1);
    // What was on the clipboard before the start is never recorded.
    EXPECT_EQ(start.recorded(beforeStart->text()), 0);
    EXPECT_EQ(start.model().clips().size(), historySize + 2);
}

// Two copies while the history loads: the second takes the clipboard from the
// first before the application can read anything (its event loop does not
// run during the load, and the X11 clipboard is read only from its current
// owner, on the notice of an owner change). The first copy's owner has given
// it up by then, so no one can read it any more: it is not recorded. The
// second is recorded once, although both owner changes are noticed at once
// after the load.
TEST_F(ApplicationStartX11, RecordsTheLastOfTwoCopiesMadeWhileTheHistoryLoadsOnce)
{
    std::unique_ptr<OtherApplicationCopy> first;
    std::unique_ptr<OtherApplicationCopy> second;
    ASSERT_TRUE(launchCopyingDuringLoad(
        [&] { first = std::make_unique<OtherApplicationCopy>(QStringLiteral("first while loading ")); },
        [&] {
            if (!first->waitUntilOwned())
                return false;
            second = std::make_unique<OtherApplicationCopy>(QStringLiteral("second while loading "));
            return second->waitUntilOwned();
        }));

    ASSERT_TRUE(recordsWithEverythingBefore(second->text()));
    EXPECT_EQ(start.recorded(second->text()), 1);
    EXPECT_EQ(start.recorded(first->text()), 0);
    EXPECT_EQ(start.recorded(beforeStart->text()), 0);
    EXPECT_EQ(start.model().clips().size(), historySize + 2);
}

} // namespace
} // namespace ostrel::test
