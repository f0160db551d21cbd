#include "core/vault/SealedLoad.h"
#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Records of mixed sizes, so that batches end by count and by bytes.
QList<QByteArray> sealedRecords(const SymmetricKey &key, int count, QList<Clip> *clips)
{
    QList<QByteArray> sealed;
    for (int n = 0; n < count; ++n) {
        const qsizetype length = n % 97 == 0 ? qsizetype(700) << 10 : 20 + n % 50;
        Clip clip = Clip::fromText(QString(length, QChar(u'a' + n % 26)) + QString::number(n), QStringLiteral("test"));
        clips->append(clip);
        sealed.append(*VaultCrypto::encrypt(clip, key));
    }
    return sealed;
}

} // namespace

// However many threads open them, the clips come back in the order the records
// were read; a record that fails is left out without stopping the others, and
// its place is reported with the first failure's error (in that order), even
// when a later batch is opened first.
TEST(SealedLoad, ClipsKeepTheirOrderAndFailedRecordsAreLeftOutByPlace)
{
    const SymmetricKey key = *SymmetricKey::random();
    const SymmetricKey other = *SymmetricKey::random();
    QList<Clip> clips;
    const QList<QByteArray> sealed = sealedRecords(key, 1000, &clips);
    for (const unsigned workers : {0u, 1u, 3u, 7u}) {
        SCOPED_TRACE(workers);
        {
            SealedLoad load(key, workers);
            for (const QByteArray &record : sealed)
                load.add(&record);
            const SealedLoad::Opened opened = load.finish();
            EXPECT_TRUE(opened.failed.empty());
            EXPECT_FALSE(opened.firstFailure);
            ASSERT_EQ(opened.clips.size(), clips.size());
            for (qsizetype i = 0; i < clips.size(); ++i)
                ASSERT_EQ(opened.clips.at(i).encoded(), clips.at(i).encoded()) << i;
        }
        // A record sealed under another key at 700, a row without a record at 900:
        // both are left out, the first one's error is kept.
        {
            SealedLoad load(key, workers);
            const QByteArray foreign = *VaultCrypto::encrypt(clips.at(700), other);
            for (int n = 0; n < sealed.size(); ++n)
                load.add(n == 700 ? &foreign : n == 900 ? nullptr : &sealed.at(n));
            const SealedLoad::Opened opened = load.finish();
            EXPECT_EQ(opened.failed, (std::vector<qsizetype>{700, 900}));
            const auto direct = VaultCrypto::decrypt(foreign, key);
            ASSERT_FALSE(direct.has_value());
            EXPECT_EQ(opened.firstFailure, std::optional<Error>(direct.error()));
            ASSERT_EQ(opened.clips.size(), clips.size() - 2);
            qsizetype i = 0;
            for (qsizetype n = 0; n < clips.size(); ++n) {
                if (n == 700 || n == 900)
                    continue;
                ASSERT_EQ(opened.clips.at(i++).encoded(), clips.at(n).encoded()) << n;
            }
        }
    }
    // Only a row without a record, and a load with no records at all.
    SealedLoad broken(key, 3);
    broken.add(&sealed.first());
    broken.add(nullptr);
    const SealedLoad::Opened opened = broken.finish();
    EXPECT_EQ(opened.failed, std::vector<qsizetype>{1});
    EXPECT_EQ(opened.firstFailure, std::optional<Error>(VaultError::corrupt()));
    EXPECT_EQ(opened.clips.size(), 1);
    SealedLoad empty(key, 3);
    const SealedLoad::Opened none = empty.finish();
    EXPECT_TRUE(none.clips.isEmpty());
    EXPECT_TRUE(none.failed.empty());
}
