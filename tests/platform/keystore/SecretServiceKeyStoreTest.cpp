/*
 * Runs the Secret Service key store against a live service on the D-Bus session bus, but only
 * inside a throw-away test session. The fixture checks for the session, the bus and an owner of
 * the secrets name before any test touches the service. Each test writes under a service name made
 * unique by a UUID, then checks its items through libsecret as other programs would see them. One
 * test builds its own locked collection through the keyring's master-password interface, to show
 * that calls answer at once instead of waiting on a prompt. The last test points the bus address
 * at nothing and expects an immediate refusal.
 */
#include "platform/keystore/SecretServiceKeyStore.h"
#include "platform/keystore/SecretServiceSchema.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ostrel;

namespace {

// Used both as the store's account argument and, as the literal "AES256", as the account attribute
// in the direct libsecret searches, so the two must stay equal.
const QString account = QStringLiteral("AES256");
const char *const secretsName = "org.freedesktop.secrets";

// Only inside scripts/with-test-session: its keyring is private and throw-away,
// so these tests never touch a developer's real keyring.
bool inTestSession() { return !qEnvironmentVariableIsEmpty("OSTREL_IN_TEST_SESSION"); }

QString uniqueService()
{
    // A fresh UUID per call keeps items from parallel or earlier runs apart, since the service
    // attribute is what the searches match.
    return QStringLiteral("com.lumenfold.Ostrel.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray keyBytes()
{
    // Builds 32 key bytes from i * 37 + 255, reduced by the char conversion.
    QByteArray bytes(32, '\0');
    for (int i = 0; i < 32; ++i)
        bytes[i] = char(i * 37 + 255);
    // A zero byte inside the key makes the round trip check that the store keeps every byte past a
    // NUL.
    bytes[5] = '\0';
    return bytes;
}

struct VariantUnref {
    // Lets a Variant release its GVariant reference when it goes out of scope, so no call site
    // needs to unref a reply.
    void operator()(GVariant *value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

GDBusConnection *sessionBus()
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // The error is freed and dropped; callers only test the returned connection for null.
    if (error)
        g_error_free(error);
    return bus;
}

Variant callSecrets(GDBusConnection *bus, const char *path, const char *interface, const char *method,
                    GVariant *arguments, QString *failure = nullptr)
{
    GError *error = nullptr;
    // No reply type is demanded, so callers must read the reply with the format they expect; the
    // call gives up after 5000 ms.
    GVariant *reply = g_dbus_connection_call_sync(bus, secretsName, path, interface, method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (error) {
        // The message is copied out before the error is freed, so the caller can report why a call
        // failed.
        if (failure)
            *failure = QString::fromUtf8(error->message);
        g_error_free(error);
    }
    // A failed call yields an empty Variant, which callers test as false.
    return Variant(reply);
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inTestSession() || !SecretServiceKeyStore::sessionBusKnown())
            OSTREL_SKIP_WITHOUT_SERVICE() << "no Secret Service here: run inside scripts/with-test-session (make test)";
        bus = sessionBus();
        if (!bus)
            OSTREL_SKIP_WITHOUT_SERVICE() << "no D-Bus session bus reachable";
        // Asks the bus daemon whether anything owns the secrets name; the reply type is checked as
        // "(b)".
        Variant owned(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", secretsName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr));
        gboolean hasOwner = FALSE;
        // No reply leaves hasOwner FALSE, so a failed query is handled as no service.
        if (owned)
            g_variant_get(owned.get(), "(b)", &hasOwner);
        if (!hasOwner)
            OSTREL_SKIP_WITHOUT_SERVICE() << "no Secret Service running on the session bus";
    }
    void TearDown() override
    {
        // bus stays null when SetUp left before connecting.
        if (bus)
            g_object_unref(bus);
    }

    GDBusConnection *bus = nullptr;
};

} // namespace

TEST_F(SecretServiceTest, StoresReadsAndDeletesTheRawKeyBytes)
{
    SecretServiceKeyStore store;
    const QString service = uniqueService();
    const QByteArray key = keyBytes();

    EXPECT_EQ(store.read(service, account, false).status, KeyStoreStatus::itemNotFound);
    // A label with non-ASCII text checks that the label reaches the service as UTF-8 unchanged.
    ASSERT_EQ(store.add(service, account, key, QStringLiteral("Ostrel — 履歴の暗号鍵")), KeyStoreStatus::success);
    // The duplicate add carries different bytes, so the next read shows whether the first item
    // survived.
    EXPECT_EQ(store.add(service, account, QByteArray(32, 'x'), QStringLiteral("other")), KeyStoreStatus::duplicateItem);

    const KeyStoreRead read = store.read(service, account, false);
    EXPECT_EQ(read.status, KeyStoreStatus::success);
    EXPECT_EQ(read.data, key) << "exactly the 32 bytes, unchanged by the duplicate add";
    EXPECT_EQ(store.read(service, QStringLiteral("other account"), false).status, KeyStoreStatus::itemNotFound);

    // The item as other tools see it: label and attributes.
    const QByteArray serviceText = service.toUtf8();
    GError *error = nullptr;
    // Searches by schema attributes for every match, so a second item stored for the same service
    // and account would show up in the count.
    GList *items = secret_password_search_sync(secretServiceSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               serviceText.constData(), "account", "AES256", nullptr);
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(g_list_length(items), 1u);
    // The label is freed with g_free and each item with g_object_unref when the list is freed.
    gchar *label = secret_retrievable_get_label(SECRET_RETRIEVABLE(items->data));
    EXPECT_EQ(QString::fromUtf8(label), QStringLiteral("Ostrel — 履歴の暗号鍵"));
    g_free(label);
    g_list_free_full(items, g_object_unref);

    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::success);
    EXPECT_EQ(store.read(service, account, false).status, KeyStoreStatus::itemNotFound);
    // Once deleted, a second remove finds nothing.
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::itemNotFound);
}

TEST_F(SecretServiceTest, ReplaceKeepsOneItemWithTheLastSecret)
{
    SecretServiceKeyStore store;
    const QString service = uniqueService();
    // Two replaces with the same label must leave one item holding the second secret, not two
    // items.
    ASSERT_EQ(store.replace(service, account, "first", QStringLiteral("Ostrel AI")), KeyStoreStatus::success);
    ASSERT_EQ(store.replace(service, account, "second", QStringLiteral("Ostrel AI")), KeyStoreStatus::success);
    EXPECT_EQ(store.read(service, account, false).data, QByteArray("second"));

    const QByteArray serviceText = service.toUtf8();
    GError *error = nullptr;
    GList *items = secret_password_search_sync(secretServiceSchema(), SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               serviceText.constData(), "account", "AES256", nullptr);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(g_list_length(items), 1u);
    g_list_free_full(items, g_object_unref);
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::success);
}

TEST_F(SecretServiceTest, ALockedCollectionAnswersAtOnceWithoutAPrompt)
{
    // A collection of its own, so the shared login keyring of parallel tests stays unlocked.
    Variant session = callSecrets(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                                  g_variant_new("(sv)", "plain", g_variant_new_string("")));
    ASSERT_TRUE(session);
    GVariant *output = nullptr;
    const char *sessionPath = nullptr;
    // The output variant is not needed and is released; sessionPath points into the session reply
    // and stays valid while that reply lives.
    g_variant_get(session.get(), "(v&o)", &output, &sessionPath);
    g_variant_unref(output);
    const QByteArray password = QUuid::createUuid().toByteArray();
    // Builds a fresh Secret struct (session path, empty parameters, password bytes, content type)
    // on each call, because each new value is consumed by the call it is passed to.
    auto masterSecret = [&] {
        return g_variant_new(
            "(o@ay@ays)", sessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.constData(), gsize(password.size()), 1),
            "text/plain");
    };
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string("ostrel-lock-test"));
    QString failure;
    Variant created
        = callSecrets(bus, "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                      "CreateWithMasterPassword",
                      g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties), masterSecret()), &failure);
    // Services without this interface cannot create a collection without a prompt, so the test
    // ends here and reports the error text.
    if (!created)
        OSTREL_SKIP_WITHOUT_SERVICE() << "the Secret Service cannot make a test collection without a prompt: "
                                      << failure.toStdString();
    const char *collectionPath = nullptr;
    // collectionPath points into the created reply, which lives until the end of the test.
    g_variant_get(created.get(), "(&o)", &collectionPath);

    GError *error = nullptr;
    SecretService *secrets = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_TRUE(secrets) << (error ? error->message : "");
    SecretCollection *collection = nullptr;
    GList *collections = secret_service_get_collections(secrets);
    // Finds the new collection by its object path; the match gets its own reference because the
    // list and its entries are released next.
    for (GList *entry = collections; entry; entry = entry->next) {
        if (std::strcmp(g_dbus_proxy_get_object_path(G_DBUS_PROXY(entry->data)), collectionPath) == 0)
            collection = SECRET_COLLECTION(g_object_ref(entry->data));
    }
    g_list_free_full(collections, g_object_unref);
    ASSERT_TRUE(collection);

    const QString service = uniqueService();
    const QByteArray serviceText = service.toUtf8();
    GHashTable *attributes = secret_attributes_build(secretServiceSchema(), "service", serviceText.constData(),
                                                     "account", "AES256", nullptr);
    SecretValue *value = secret_value_new(keyBytes().constData(), 32, "application/octet-stream");
    SecretItem *item = secret_item_create_sync(collection, secretServiceSchema(), attributes, "locked test item", value,
                                               SECRET_ITEM_CREATE_NONE, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    ASSERT_TRUE(item) << (error ? error->message : "");
    g_object_unref(item);

    GList *toLock = g_list_append(nullptr, collection);
    // The lock call reports how many objects it locked; exactly one, the new collection, is
    // expected.
    ASSERT_EQ(secret_service_lock_sync(secrets, toLock, nullptr, nullptr, &error), 1);
    g_list_free(toLock);

    // A long time-out: an answer well before it shows that nothing waited on a prompt.
    SecretServiceKeyStore store(SecretServiceKeyStore::Options{60000, 60000});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(store.read(service, account, false).status, KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(store.lastFailureReason(), QStringLiteral("locked"));
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(store.lastFailureReason(), QStringLiteral("locked"));
    // An add on the locked collection reports a duplicate and leaves no failure reason, unlike
    // read and remove.
    EXPECT_EQ(store.add(service, account, keyBytes(), QStringLiteral("x")), KeyStoreStatus::duplicateItem);
    EXPECT_EQ(store.lastFailureReason(), QString());
    EXPECT_LT(timer.elapsed(), 20000) << "the calls waited for a prompt";

    // Clean up: unlock with the master password and delete the collection.
    Variant unlocked
        = callSecrets(bus, "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                      "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collectionPath, masterSecret()));
    // After unlocking, the read returns the key, which shows that the lock alone caused the
    // refusals.
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(store.read(service, account, false).data, keyBytes());
    (void)callSecrets(bus, collectionPath, "org.freedesktop.Secret.Collection", "Delete", nullptr);
    g_object_unref(collection);
    g_object_unref(secrets);
}

TEST(SecretServiceKeyStore, AnUnreachableServiceAnswersAtOnce)
{
    // Each test runs in its own process, so the bus address can be changed here.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus");
    SecretServiceKeyStore reachable;
    EXPECT_EQ(reachable.read(QStringLiteral("s"), account, false).status, KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(reachable.add(QStringLiteral("s"), account, keyBytes(), QString()),
              KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(reachable.lastFailureReason(), QStringLiteral("noSecretService"));

    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    // With no bus address and a runtime folder that does not exist, sessionBusKnown finds no bus.
    EXPECT_FALSE(SecretServiceKeyStore::sessionBusKnown());
    SecretServiceKeyStore unknown;
    // Even an interactive read is refused when no bus is known.
    EXPECT_EQ(unknown.read(QStringLiteral("s"), account, true).status, KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(unknown.remove(QStringLiteral("s"), account), KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(unknown.lastFailureReason(), QStringLiteral("noSecretService"));
}
