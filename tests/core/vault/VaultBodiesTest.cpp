// Large pictures of loaded clips stay in the store and are read back on demand.
#include "core/clip/ClipContent.h"
#include "core/vault/Vault.h"

#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"
#include "fixtures/VaultTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds an image clip whose PNG is always representation 0; the PDF becomes representation 1 only
// when it is non-empty, which is why the tests index [0] as the picture and [1] as the document.
Clip picture(const QByteArray &png, const QByteArray &pdf = {})
{
    QList<Representation> representations{Representation{PasteboardType::png, png, 0}};
    if (!pdf.isEmpty())
        representations.append(Representation{PasteboardType::pdf, pdf, 0});
    return Clip::make(ClipKind::image, QString(), representations, QStringLiteral("Viewer"));
}

// Each test gets its own temporary folder and a fixed key, so reopening the same folder with the
// same key sees what earlier applies wrote.
class VaultBodiesTest : public ::testing::Test {
protected:
    // Opens the vault in the temporary folder without a key store, passing the key directly; on
    // failure it records a non-fatal failure with the message and returns null, leaving the check
    // to the caller.
    std::unique_ptr<Vault> open()
    {
        auto vault = Vault::open(root.filePath(QStringLiteral("Vault")), key, false, nullptr);
        EXPECT_TRUE(vault) << (vault ? "" : vault.error().message.toStdString());
        return vault ? std::move(*vault) : nullptr;
    }
    // Loads through a fresh vault instance, so the result shows what was written rather than what
    // an earlier instance holds; a failed load gives an empty list.
    QList<Clip> reload()
    {
        auto vault = open();
        auto loaded = vault->load();
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : QList<Clip>();
    }

    QTemporaryDir root;
    SymmetricKey key = fixedKey('b');
    // The sizes straddle Clip::storedBodyMinimum: 4 bytes above, three times it, and 4 bytes
    // below; the second argument to noise differs for each.
    const QByteArray large = noise(Clip::storedBodyMinimum + 4, 1);
    const QByteArray document = noise(3 * Clip::storedBodyMinimum, 2);
    const QByteArray small = noise(Clip::storedBodyMinimum - 4, 3);
};

} // namespace

TEST_F(VaultBodiesTest, ALoadLeavesOnlyLargePicturesAndDocumentsInTheStoreAndReadsThemBackOnAnyThread)
{
    const Clip big = picture(large, document);
    const Clip little = picture(small);
    // Text of exactly storedBodyMinimum characters still stays in memory, so the threshold alone
    // does not decide: only picture and document bodies are left in the store.
    Clip longText = Clip::fromText(QString(Clip::storedBodyMinimum, QLatin1Char('x')), QStringLiteral("Editor"));
    auto vault = open();
    ASSERT_TRUE(vault->load());
    ASSERT_TRUE(vault->apply({big, little, longText}, {}));

    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 3);
    const Clip &stored = loaded->at(0);
    // The picture at storedBodyMinimum + 4 bytes and its document stay in the store, while the
    // picture 4 bytes below the threshold is held in memory.
    EXPECT_TRUE(stored.representations[0].data.isInStore());
    EXPECT_TRUE(stored.representations[1].data.isInStore());
    EXPECT_FALSE(loaded->at(1).hasBodiesInStore());
    EXPECT_FALSE(loaded->at(2).hasBodiesInStore());
    // Compared, measured and fingerprinted like the clips they were.
    EXPECT_EQ(*loaded, (QList<Clip>{big, little, longText}));
    EXPECT_EQ(stored.byteCount(), big.byteCount());
    EXPECT_EQ(stored.imageBytes(), large.size());
    EXPECT_EQ(stored.fingerprint(), big.fingerprint());
    EXPECT_EQ(stored.imageData(), std::optional<QByteArray>(large));

    // Eight threads read the stored clip at once: even n reads the PNG, odd n the PDF, five rounds
    // each, counting matches, so every slot must end at 5.
    std::vector<std::thread> readers;
    std::vector<int> same(8, 0);
    for (int n = 0; n < 8; ++n) {
        readers.emplace_back([&, n] {
            for (int round = 0; round < 5; ++round)
                same[std::size_t(n)] += stored.representations[n % 2].data.bytes() == (n % 2 ? document : large);
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(same, std::vector<int>(8, 5));

    // A body in the store differs from other bytes of its size.
    QByteArray other = large;
    // Flipping one bit of byte 7 keeps the length, so the stored body must compare by content, not
    // by size.
    other[7] = char(other[7] ^ 1);
    EXPECT_FALSE(stored.representations[0].data == RepresentationBody(other));
    EXPECT_FALSE(stored.representations[0].data == other);
}

// A record in a form only the general JSON reader takes (an escaped key) leaves
// its large bodies in the store just as well.
TEST_F(VaultBodiesTest, ARecordReadTheSlowWayLeavesItsBodiesInTheStoreToo)
{
    const Clip big = picture(large, document);
    // The raw SQLite file inside the vault folder, opened directly below to replace a row's
    // payload.
    const QString store = QDir(root.filePath(QStringLiteral("Vault"))).filePath(QStringLiteral("Vault.sqlite"));
    {
        auto vault = open();
        ASSERT_TRUE(vault->load());
        ASSERT_TRUE(vault->apply({big}, {}));
    }
    {
        // Seals the clip's envelope again under the same key after escaping the first letter of
        // the "kind" key, so the next load has to parse it with the general JSON reader.
        QByteArray envelope = VaultCrypto::envelope(big);
        ASSERT_TRUE(envelope.contains("\"kind\""));
        envelope.replace("\"kind\"", "\"\\u006bind\"");
        RawStore(store).setPayload(big.id, *VaultCrypto::seal(envelope, key));
    }
    const QList<Clip> loaded = reload();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded.at(0).representations[0].data.isInStore());
    EXPECT_TRUE(loaded.at(0).representations[1].data.isInStore());
    EXPECT_EQ(loaded.at(0), big);
    EXPECT_EQ(loaded.at(0).imageData(), std::optional<QByteArray>(large));
}

TEST_F(VaultBodiesTest, AChangedClipIsSealedAgainWithTheBytesReadFromTheStore)
{
    auto vault = open();
    ASSERT_TRUE(vault->load());
    ASSERT_TRUE(vault->apply({picture(large, document)}, {}));
    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    // Renaming changes the clip, so apply must seal it again, which needs the bytes of bodies that
    // only point into the store.
    Clip renamed = loaded->at(0);
    renamed.name = QStringLiteral("名前");
    // A template made from it points at the same record until it is stored itself.
    const Clip kept = loaded->at(0).asTemplate(QStringLiteral("図"), defaultFolder, {});
    ASSERT_TRUE(kept.hasBodiesInStore());
    ASSERT_TRUE(vault->apply({renamed, kept}, {}));
    // Closing the vault first makes the reload read from a new instance.
    vault.reset();

    const QList<Clip> again = reload();
    ASSERT_EQ(again.size(), 2);
    for (const Clip &clip : again) {
        ASSERT_TRUE(clip.hasBodiesInStore());
        // holdingBodies reads every stored body into memory; the result has nothing left in the
        // store and matches both original byte arrays.
        Result<Clip> held = clip.holdingBodies();
        ASSERT_TRUE(held) << held.error().message.toStdString();
        EXPECT_FALSE(held->hasBodiesInStore());
        EXPECT_EQ(held->representations[0].data.bytes(), large);
        EXPECT_EQ(held->representations[1].data.bytes(), document);
    }
    EXPECT_EQ(again[0].name, QStringLiteral("名前"));
}

TEST_F(VaultBodiesTest, ABodyWhoseRecordWasRemovedOrChangedIsNeverReadAsOtherBytesNorWritten)
{
    auto vault = open();
    ASSERT_TRUE(vault->load());
    const Clip original = picture(large);
    // A second picture of exactly storedBodyMinimum bytes gives the vault another record, removed
    // later in the apply that is refused.
    ASSERT_TRUE(vault->apply({original, picture(noise(Clip::storedBodyMinimum, 9))}, {}));
    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    const Clip stored = loaded->at(0);
    // Taken before the record changes, so the copy still points at the original record.
    const Clip copy = stored.asTemplate(QStringLiteral("図"), defaultFolder, {});

    // The record changed under it: another picture of the same size.
    Clip replaced = original;
    // Same length as the original body, so a read that checked only the size would return the
    // wrong bytes; it must fail with bodyMissing instead.
    replaced.representations[0].data = noise(large.size(), 4);
    ASSERT_TRUE(vault->apply({replaced}, {}));
    Result<QByteArray> read = stored.representations[0].data.read();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), VaultError::bodyMissing());
    // A body that cannot be read yields empty bytes and no image data, while the clip still
    // reports having an image.
    EXPECT_TRUE(stored.representations[0].data.bytes().isEmpty());
    EXPECT_FALSE(stored.imageData());
    EXPECT_TRUE(stored.hasImage());
    // Nor fingerprinted as other bytes: it has no fingerprint, and is still
    // known (by its digest) as the content it held.
    ASSERT_FALSE(readFingerprint(stored));
    EXPECT_EQ(readFingerprint(stored).error(), VaultError::bodyMissing());
    EXPECT_TRUE(stored.fingerprint().isEmpty());
    Clip emptied = original;
    emptied.representations[0].data = QByteArray();
    // Without a readable body the fingerprint is empty, and it is not the fingerprint of a clip
    // whose body is empty.
    EXPECT_NE(stored.fingerprint(), emptied.fingerprint());
    EXPECT_TRUE(hasSameContent(stored, original));
    EXPECT_TRUE(hasSameContent(original, stored));
    EXPECT_FALSE(hasSameContent(stored, replaced));

    // The record removed: the copy cannot be sealed and nothing is written.
    ASSERT_TRUE(vault->apply({}, {original.id}));
    // The copy's body is gone, so the whole apply is refused: the reload below still finds the
    // second clip, showing that its removal was not written either.
    auto refused = vault->apply({copy}, {loaded->at(1).id});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), VaultError::bodyMissing());
    EXPECT_FALSE(copy.holdingBodies());
    vault.reset();
    const QList<Clip> after = reload();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].id, loaded->at(1).id);
}
