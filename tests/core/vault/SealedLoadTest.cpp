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
// were read, and the first record that fails (in that order) fails the load,
// even when a later batch is opened first.
TEST(SealedLoad, ClipsKeepTheirOrderAndTheFirstFailureWins)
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
                ASSERT_TRUE(load.add(&record));
            const auto loaded = load.finish();
            ASSERT_TRUE(loaded.has_value());
            ASSERT_EQ(loaded->size(), clips.size());
            for (qsizetype i = 0; i < clips.size(); ++i)
                ASSERT_EQ(loaded->at(i).encoded(), clips.at(i).encoded()) << i;
        }
        // A record sealed under another key at 700, a row without a record at 900:
        // the load fails with the first one's error.
        {
            SealedLoad load(key, workers);
            const QByteArray foreign = *VaultCrypto::encrypt(clips.at(700), other);
            bool stopped = false;
            for (int n = 0; n < sealed.size() && !stopped; ++n)
                stopped = !load.add(n == 700 ? &foreign : n == 900 ? nullptr : &sealed.at(n));
            const auto loaded = load.finish();
            ASSERT_FALSE(loaded.has_value());
            EXPECT_NE(loaded.error(), VaultError::corrupt()) << "the row without a record came later";
            const auto direct = VaultCrypto::decrypt(foreign, key);
            ASSERT_FALSE(direct.has_value());
            EXPECT_EQ(loaded.error(), direct.error());
        }
    }
    // Only a row without a record, and a load with no records at all.
    SealedLoad broken(key, 3);
    EXPECT_TRUE(broken.add(&sealed.first()));
    broken.add(nullptr);
    EXPECT_EQ(broken.finish().error(), VaultError::corrupt());
    SealedLoad empty(key, 3);
    EXPECT_TRUE(empty.finish()->isEmpty());
}
