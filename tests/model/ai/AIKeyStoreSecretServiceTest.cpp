/*
 * Runs AIKeyStore against a real Secret Service. The test clears the anthropic key, saves two keys
 * in turn, and then uses libsecret to check that exactly one item remains, holding the second key,
 * and that its label does not contain the key. Finally it removes the key twice.
 */
#include "app/model/ai/AIKeyStore.h"
#include "platform/keystore/SecretServiceKeyStore.h"
#include "platform/keystore/SecretServiceSchema.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;

// Against the Secret Service of the test session (a private, throw-away keyring).
TEST(AIKeyStoreSecretServiceTest, SavingTwiceKeepsOneItemWithTheSecondKey)
{
    // Both conditions must hold: the session variable is not enough without a known session bus.
    if (qEnvironmentVariableIsEmpty("OSTREL_IN_TEST_SESSION") || !SecretServiceKeyStore::sessionBusKnown())
        OSTREL_SKIP_WITHOUT_SERVICE() << "no Secret Service here: run inside scripts/with-test-session (make test)";
    auto store = std::make_shared<SecretServiceKeyStore>();
    AIKeyStore keys(store);
    // Removing the key first makes the test independent of anything left by earlier runs.
    ASSERT_TRUE(keys.remove(AIProvider::anthropic));
    EXPECT_EQ(keys.load(AIProvider::anthropic).error().message, "設定のAI連携でAPIキーを登録してください。");
    ASSERT_TRUE(keys.save("sk-first", AIProvider::anthropic));
    ASSERT_TRUE(keys.save("sk-second", AIProvider::anthropic));
    EXPECT_EQ(keys.load(AIProvider::anthropic), Result<QString>(QStringLiteral("sk-second")));
    GError *error = nullptr;
    // Searches the service directly by the service and account attributes, with SECRET_SEARCH_ALL
    // so that every matching item is counted.
    GList *items = secret_password_search_sync(secretServiceSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               "com.lumenfold.Ostrel.ai", "account", "anthropic", nullptr);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(items), 1u);
    gchar *label = secret_retrievable_get_label(SECRET_RETRIEVABLE(items->data));
    EXPECT_FALSE(QString::fromUtf8(label).contains("sk-")) << "the label never holds the key";
    g_free(label);
    // The list owns a reference to each item, so each item is unreffed as the list is freed.
    g_list_free_full(items, g_object_unref);
    ASSERT_TRUE(keys.remove(AIProvider::anthropic));
    // The underlying store then reports the item as not found.
    EXPECT_EQ(store->read(AIKeyStore::service, QStringLiteral("anthropic"), false).status,
              KeyStoreStatus::itemNotFound);
    EXPECT_TRUE(keys.remove(AIProvider::anthropic)) << "removing a missing key succeeds";
}
