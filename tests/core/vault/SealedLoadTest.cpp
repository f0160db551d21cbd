#include "core/vault/SealedLoad.h"
#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultError.h"
#include "fixtures/VaultTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A store of `count` clips of mixed sizes, so that ranges end by count and by
// bytes, in storage order.
class SealedLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = VaultDatabase::open(path);
        ASSERT_TRUE(opened);
        store = std::move(*opened);
    }

    QList<Clip> fill(int count, const QString &mark = QString())
    {
        QList<Clip> clips;
        QList<std::pair<QUuid, QByteArray>> rows;
        for (int n = 0; n < count; ++n) {
            const qsizetype length = n % 97 == 0 ? qsizetype(700) << 10 : 20 + n % 50;
            Clip clip = Clip::fromText(QString(length, QChar(u'a' + n % 26)) + QString::number(n) + mark,
                                       QStringLiteral("test"));
            clips.append(clip);
            rows.append({clip.id, *VaultCrypto::encrypt(clip, key)});
        }
        EXPECT_TRUE(store->apply(rows, {}));
        return clips;
    }

    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("Vault.sqlite"));
    const SymmetricKey key = fixedKey('k');
    std::unique_ptr<VaultDatabase> store;
};

void expectSame(const QList<Clip> &loaded, const QList<Clip> &expected)
{
    ASSERT_EQ(loaded.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(loaded.at(i).encoded(), expected.at(i).encoded()) << i;
}

} // namespace

// However many threads read them, the clips come back in storage order with
// every row's id by place; a record that fails is left out without stopping the
// others, and its place is reported with the first failure's error (in storage
// order), even when a later range is read first.
TEST_F(SealedLoadTest, ClipsKeepTheirOrderAndFailedRecordsAreLeftOutByPlace)
{
    const QList<Clip> clips = fill(1000);
    for (const unsigned workers : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE(workers);
        const auto opened = SealedLoad(key, workers).read(*store, path);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->failed.empty());
        EXPECT_FALSE(opened->firstFailure);
        expectSame(opened->clips, clips);
        ASSERT_EQ(opened->rowIds.size(), std::size_t(clips.size()));
        for (qsizetype i = 0; i < clips.size(); ++i)
            ASSERT_EQ(opened->rowIds[std::size_t(i)], clips.at(i).id) << i;
    }

    // A record sealed under another key at 700, a row without a record at 900:
    // both are left out, the first one's error is kept.
    const QByteArray foreign = *VaultCrypto::encrypt(clips.at(700), fixedKey('o'));
    {
        RawStore raw(path);
        raw.setPayload(clips.at(700).id, foreign);
        raw.setPayload(clips.at(900).id, std::nullopt);
    }
    QList<Clip> others = clips;
    others.removeAt(900);
    others.removeAt(700);
    const auto direct = VaultCrypto::decrypt(foreign, key);
    ASSERT_FALSE(direct.has_value());
    for (const unsigned workers : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE(workers);
        const auto opened = SealedLoad(key, workers).read(*store, path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->failed, (std::vector<qsizetype>{700, 900}));
        EXPECT_EQ(opened->firstFailure, std::optional<Error>(direct.error()));
        EXPECT_EQ(opened->rowIds[700], clips.at(700).id);
        expectSame(opened->clips, others);
    }
}

TEST_F(SealedLoadTest, AnEmptyStoreAndAStoreOfOneRecordLoad)
{
    for (const unsigned workers : {0u, 3u}) {
        const auto none = SealedLoad(key, workers).read(*store, path);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->clips.isEmpty());
        EXPECT_TRUE(none->rowIds.empty());
        EXPECT_TRUE(none->failed.empty());
    }
    const QList<Clip> one = fill(1);
    const auto opened = SealedLoad(key, 3).read(*store, path);
    ASSERT_TRUE(opened);
    expectSame(opened->clips, one);
}

// Another connection rewrites every record again and again while the load reads
// them: each load still shows one state of the store, never records of two.
TEST_F(SealedLoadTest, ALoadSeesOneStateOfTheStoreWhileAnotherConnectionWrites)
{
    const QList<Clip> clips = fill(400);
    std::atomic<bool> stop{false};
    std::atomic<int> generations{0};
    std::thread writer([&] {
        auto other = VaultDatabase::open(path);
        ASSERT_TRUE(other);
        for (int generation = 1; !stop; ++generation) {
            QList<std::pair<QUuid, QByteArray>> rows;
            for (const Clip &clip : clips) {
                Clip next = clip;
                next.name = QString::number(generation);
                rows.append({clip.id, *VaultCrypto::encrypt(next, key)});
            }
            // A write that meets a reader's lock is simply tried again.
            if ((*other)->apply(rows, {}))
                generations = generation;
        }
    });
    int loads = 0;
    for (; loads < 200 && (loads < 20 || generations < 3); ++loads) {
        const auto opened = SealedLoad(key, 3).read(*store, path);
        ASSERT_TRUE(opened);
        ASSERT_EQ(opened->clips.size(), clips.size());
        for (const Clip &clip : opened->clips)
            ASSERT_EQ(clip.name, opened->clips.first().name) << "load " << loads;
    }
    stop = true;
    writer.join();
    EXPECT_GE(generations, 3) << "the writer never got through";
}
