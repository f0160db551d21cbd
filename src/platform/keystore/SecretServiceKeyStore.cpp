/*
 * Stores secrets in the desktop's Secret Service through libsecret, keyed by a service and account
 * attribute pair. Each public call clears this thread's failure reason, runs its private
 * counterpart and passes the status through noteOutcome(), which keeps the reason for
 * lastFailureReason(). Each counterpart first checks for a session bus. It then builds one
 * Exchange whose time-out bounds all of its asynchronous calls, opens the service and searches for
 * the pair before reading, creating, replacing or deleting. Inside an Exchange, each operation is
 * started with begin() as its callback data and then awaited with wait(), one at a time.
 */
#include "platform/keystore/SecretServiceKeyStore.h"

#include "platform/keystore/SecretServiceSchema.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <memory>

namespace ostrel {

const SecretSchema *secretServiceSchema()
{
    // The entry with a null name ends the attribute list. Only "service" and "account" are string
    // attributes of items stored here.
    static const SecretSchema schema = {
        "com.lumenfold.Ostrel.GenericPassword",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

namespace {

struct ObjectUnref {
    // Drops one reference to a GObject that a libsecret finish call handed over.
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ItemListFree {
    // A search result owns one reference to each item, so the list and its items are released
    // together.
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The completion of one asynchronous call. Heap-allocated: when a call is
// abandoned, its late callback may still write here, so it is then left alone.
struct Completion {
    // Holds the reference taken in finished(); null until the operation completes.
    GAsyncResult *result = nullptr;
};

// One bounded exchange with the service: a private main context made the
// thread's default for the duration, a cancellable that a time-out cancels, and
// a wait that runs only that context until the started operation finishes. An
// operation that does not finish even a grace period after its cancellation
// (libsecret's prompt can lose the cancellation) is abandoned.
class Exchange {
public:
    // With a time-out of 5000 ms, the cancellable is cancelled at 5000 ms and the exchange gives
    // up at 7000 ms.
    static constexpr guint graceMs = 2000;

    // Both sources are attached to the private context, which becomes the thread default before
    // any operation starts. libsecret's callbacks for operations started now are then dispatched
    // there and run only inside wait().
    explicit Exchange(int timeoutMs)
        : m_context(g_main_context_new()), m_cancellable(g_cancellable_new()),
          m_timeout(g_timeout_source_new(guint(timeoutMs))), m_giveUp(g_timeout_source_new(guint(timeoutMs) + graceMs))
    {
        g_main_context_push_thread_default(m_context);
        // The cancellable goes to expire() as its data, with no destroy notification, because the
        // Exchange owns it.
        g_source_set_callback(m_timeout, &Exchange::expire, m_cancellable, nullptr);
        g_source_attach(m_timeout, m_context);
        g_source_set_callback(m_giveUp, &Exchange::abandon, &m_abandoned, nullptr);
        g_source_attach(m_giveUp, m_context);
    }

    // The sources are destroyed first so that neither fires during the draining below. Events
    // already ready are then run without blocking, except after an abandonment.
    ~Exchange()
    {
        g_source_destroy(m_timeout);
        g_source_unref(m_timeout);
        g_source_destroy(m_giveUp);
        g_source_unref(m_giveUp);
        if (!m_abandoned) {
            while (g_main_context_iteration(m_context, FALSE)) {}
        }
        // GLib requires the pop to match the push on the same thread, so an Exchange must end on
        // the thread that created it.
        g_main_context_pop_thread_default(m_context);
        g_object_unref(m_cancellable);
        g_main_context_unref(m_context);
    }

    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    GCancellable *cancellable() const { return m_cancellable; }

    // The callback and its data for the next operation.
    static void finished(GObject *, GAsyncResult *result, gpointer completion)
    {
        // A GAsyncResult is only guaranteed during the callback, so a reference is kept for
        // wait().
        static_cast<Completion *>(completion)->result = G_ASYNC_RESULT(g_object_ref(result));
    }
    // Each call allocates a new Completion into the single `m_pending` slot, so every begin() must
    // be followed by wait() before the next begin().
    gpointer begin()
    {
        m_pending = new Completion;
        return m_pending;
    }

    // The result of the operation started last, once it has finished; nothing
    // when it was abandoned.
    ObjectPtr<GAsyncResult> wait()
    {
        // Blocks on this context alone; other sources of the thread's main loop do not run
        // meanwhile. The loop ends when finished() stores a result or abandon() fires.
        while (!m_pending->result && !m_abandoned)
            g_main_context_iteration(m_context, TRUE);
        // The abandoned Completion stays allocated, because a late finished() could still write
        // into it.
        if (!m_pending->result) {
            m_pending = nullptr; // left to the late callback, if it ever comes
            return nullptr;
        }
        // The reference taken in finished() moves to the returned pointer before the Completion is
        // freed.
        ObjectPtr<GAsyncResult> result(m_pending->result);
        delete m_pending;
        m_pending = nullptr;
        return result;
    }

private:
    // The cancellable stays cancelled, so an operation started later in the same exchange fails as
    // cancelled too. The time-out bounds the whole exchange, not each step.
    static gboolean expire(gpointer cancellable)
    {
        g_cancellable_cancel(G_CANCELLABLE(cancellable));
        return G_SOURCE_REMOVE;
    }
    // Sets `m_abandoned`, which ends every wait() and skips the destructor's draining.
    static gboolean abandon(gpointer flag)
    {
        *static_cast<bool *>(flag) = true;
        return G_SOURCE_REMOVE;
    }

    GMainContext *m_context;
    GCancellable *m_cancellable;
    GSource *m_timeout;
    GSource *m_giveUp;
    Completion *m_pending = nullptr;
    bool m_abandoned = false;
};

// Why the latest failing exchange of this thread failed (one of the reasons of
// KeyStore::lastFailureReason); read by the public calls when they return.
thread_local const char *failureReason = nullptr;

// Records the reason and returns the status unchanged; for example, because(locked,
// KeyStoreStatus::interactionNotAllowed) yields interactionNotAllowed.
std::int32_t because(const char *reason, std::int32_t status)
{
    failureReason = reason;
    return status;
}

constexpr const char *noService = "noSecretService";
constexpr const char *locked = "locked";
constexpr const char *noAnswer = "noAnswerInTime";
constexpr const char *serviceError = "serviceError";

// The status of an exchange that gave up waiting.
std::int32_t timedOut() { return because(noAnswer, KeyStoreStatus::interactionNotAllowed); }

// Maps a GError to a store status. itemNotFound and duplicateItem record no reason, since
// noteOutcome() does not count them as failures. Secret errors are checked before the GIO and
// D-Bus domains.
std::int32_t statusOf(const GError *error)
{
    if (!error)
        return KeyStoreStatus::success;
    if (error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            return because(locked, KeyStoreStatus::interactionNotAllowed);
        if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            return KeyStoreStatus::itemNotFound;
        if (error->code == SECRET_ERROR_ALREADY_EXISTS)
            return KeyStoreStatus::duplicateItem;
        return because(serviceError, KeyStoreStatus::internalError);
    }
    // Timed out (our cancellation), no reply.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT))
        return timedOut();
    // No service on the bus, no bus.
    if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR)
        return because(noService, KeyStoreStatus::interactionNotAllowed);
    return because(serviceError, KeyStoreStatus::internalError);
}

// Builds the lookup table from the pair. The UTF-8 copies only need to live until the build call
// returns.
Attributes attributesFor(const QString &service, const QString &account)
{
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    return Attributes(secret_attributes_build(secretServiceSchema(), "service", serviceText.constData(), "account",
                                              accountText.constData(), nullptr));
}

std::int32_t openService(Exchange &exchange, ObjectPtr<SecretService> &service)
{
    secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, exchange.cancellable(), &Exchange::finished,
                        exchange.begin());
    auto result = exchange.wait();
    if (!result)
        return timedOut();
    GError *raw = nullptr;
    service.reset(secret_service_open_finish(result.get(), &raw));
    ErrorPtr error(raw);
    // A null service with no error is still reported as no service.
    if (error || !service)
        return error ? statusOf(error.get()) : because(noService, KeyStoreStatus::interactionNotAllowed);
    return KeyStoreStatus::success;
}

// Finds matching items, unlocked ones first, without unlocking or loading anything.
std::int32_t search(Exchange &exchange, SecretService *service, GHashTable *attributes, ItemList &items)
{
    // SECRET_SEARCH_ALL returns every match rather than the first one only. Without the unlock or
    // load flags, locked items stay locked and no secret is read.
    secret_service_search(service, secretServiceSchema(), attributes, SECRET_SEARCH_ALL, exchange.cancellable(),
                          &Exchange::finished, exchange.begin());
    auto result = exchange.wait();
    if (!result)
        return timedOut();
    GError *raw = nullptr;
    items.reset(secret_service_search_finish(service, result.get(), &raw));
    // When nothing matches, `items` becomes null, which is the empty GList.
    return statusOf(ErrorPtr(raw).get());
}

// Opens the service and finds the items of one service and account (see search).
std::int32_t openAndSearch(Exchange &exchange, const QString &service, const QString &account,
                           ObjectPtr<SecretService> &secrets, Attributes &attributes, ItemList &items)
{
    // Stops at the first failing step; `attributes` is built only after the service has opened.
    if (const auto status = openService(exchange, secrets); status != KeyStoreStatus::success)
        return status;
    attributes = attributesFor(service, account);
    return search(exchange, secrets.get(), attributes.get(), items);
}

std::int32_t defaultCollection(Exchange &exchange, SecretService *service, ObjectPtr<SecretCollection> &collection)
{
    // Looks up the collection under the default alias; with no such alias, `collection` stays null
    // without an error.
    secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, exchange.cancellable(),
                                &Exchange::finished, exchange.begin());
    auto result = exchange.wait();
    if (!result)
        return timedOut();
    GError *raw = nullptr;
    collection.reset(secret_collection_for_alias_finish(result.get(), &raw));
    return statusOf(ErrorPtr(raw).get());
}

// Creates an item in the default collection. Never prompts: no default
// collection (one would have to be created with a password) or a locked one
// refuses at once.
std::int32_t createItem(Exchange &exchange, SecretService *service, GHashTable *attributes, const QByteArray &secret,
                        const QString &label, SecretItemCreateFlags flags, ObjectPtr<SecretItem> &created)
{
    ObjectPtr<SecretCollection> collection;
    if (const auto status = defaultCollection(exchange, service, collection); status != KeyStoreStatus::success)
        return status;
    // A missing collection is reported as locked, like a locked one.
    if (!collection || secret_collection_get_locked(collection.get()))
        return because(locked, KeyStoreStatus::interactionNotAllowed);

    // The secret is stored as opaque bytes, whatever it contains.
    SecretValue *value = secret_value_new(secret.constData(), gssize(secret.size()), "application/octet-stream");
    const QByteArray labelText = label.toUtf8();
    secret_item_create(collection.get(), secretServiceSchema(), attributes, labelText.constData(), value, flags,
                       exchange.cancellable(), &Exchange::finished, exchange.begin());
    // Released right after the call starts, before waiting.
    secret_value_unref(value);
    auto result = exchange.wait();
    if (!result)
        return timedOut();
    GError *raw = nullptr;
    created.reset(secret_item_create_finish(result.get(), &raw));
    return statusOf(ErrorPtr(raw).get());
}

// Asks the user to unlock `object` (an item or a collection). Success only when it
// was unlocked; a dismissed prompt is userCanceled.
std::int32_t unlock(Exchange &exchange, SecretService *service, gpointer object)
{
    // A one-element list built on the stack for the call; it is not freed.
    GList objects{object, nullptr, nullptr};
    secret_service_unlock(service, &objects, exchange.cancellable(), &Exchange::finished, exchange.begin());
    auto result = exchange.wait();
    if (!result)
        return timedOut();
    GError *raw = nullptr;
    GList *unlocked = nullptr;
    // The count of objects unlocked. Zero with no error means the user dismissed the prompt.
    const gint count = secret_service_unlock_finish(service, result.get(), &unlocked, &raw);
    ErrorPtr error(raw);
    g_list_free_full(unlocked, g_object_unref);
    if (error)
        return statusOf(error.get());
    // "cancelled" becomes the recorded reason for a dismissed prompt.
    return count > 0 ? KeyStoreStatus::success : because("cancelled", KeyStoreStatus::userCanceled);
}

// Loads the item's secret over the bus, then copies it out.
KeyStoreRead loadSecret(Exchange &exchange, SecretItem *item)
{
    secret_item_load_secret(item, exchange.cancellable(), &Exchange::finished, exchange.begin());
    auto result = exchange.wait();
    if (!result)
        return KeyStoreRead{timedOut(), std::nullopt};
    GError *raw = nullptr;
    secret_item_load_secret_finish(item, result.get(), &raw);
    if (ErrorPtr error(raw); error)
        return KeyStoreRead{statusOf(error.get()), std::nullopt};
    SecretValue *value = secret_item_get_secret(item);
    // An item that has no secret even after loading reads as success with no value.
    if (!value)
        return KeyStoreRead{KeyStoreStatus::success, std::nullopt};
    gsize length = 0;
    // The bytes belong to `value`, so they are copied into the QByteArray before the reference is
    // dropped.
    const gchar *bytes = secret_value_get(value, &length);
    KeyStoreRead answer{KeyStoreStatus::success, QByteArray(bytes, qsizetype(length))};
    secret_value_unref(value);
    return answer;
}

} // namespace

// itemNotFound and duplicateItem are normal outcomes and clear the reason. Any other failure
// records the thread's reason, or "serviceError" when none was set. The lock lets another thread
// call lastFailureReason() meanwhile.
std::int32_t SecretServiceKeyStore::noteOutcome(std::int32_t status)
{
    const bool failed = status != KeyStoreStatus::success && status != KeyStoreStatus::itemNotFound
        && status != KeyStoreStatus::duplicateItem;
    const std::lock_guard guard(m_reasonLock);
    m_lastFailureReason = failed ? QString::fromLatin1(failureReason ? failureReason : serviceError) : QString();
    return status;
}

QString SecretServiceKeyStore::lastFailureReason() const
{
    const std::lock_guard guard(m_reasonLock);
    return m_lastFailureReason;
}

SecretServiceKeyStore::SecretServiceKeyStore() : SecretServiceKeyStore(Options{}) {}

SecretServiceKeyStore::SecretServiceKeyStore(Options options) : m_options(options) {}

bool SecretServiceKeyStore::sessionBusKnown()
{
    // A set DBUS_SESSION_BUS_ADDRESS is taken as a known bus without further checks.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // GLib's fallback; without either it would try to launch a bus through X11.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat entry {};
    // The fallback counts only when "$XDG_RUNTIME_DIR/bus" exists and is a socket.
    return ::stat(QFile::encodeName(runtime + QStringLiteral("/bus")).constData(), &entry) == 0
        && S_ISSOCK(entry.st_mode);
}

KeyStoreRead SecretServiceKeyStore::read(const QString &service, const QString &account, bool interactive)
{
    // The thread-local reason would otherwise carry over from an earlier call on this thread.
    failureReason = nullptr;
    KeyStoreRead answer = readItem(service, account, interactive);
    noteOutcome(answer.status);
    return answer;
}

KeyStoreRead SecretServiceKeyStore::readItem(const QString &service, const QString &account, bool interactive)
{
    if (!sessionBusKnown())
        return KeyStoreRead{because(noService, KeyStoreStatus::interactionNotAllowed), std::nullopt};
    // Only interactive reads can prompt the user to unlock, so they get the longer prompt
    // time-out.
    Exchange exchange(interactive ? m_options.promptTimeoutMs : m_options.timeoutMs);
    ObjectPtr<SecretService> secrets;
    Attributes attributes;
    ItemList items;
    if (const auto status = openAndSearch(exchange, service, account, secrets, attributes, items);
        status != KeyStoreStatus::success)
        return KeyStoreRead{status, std::nullopt};

    if (!items) {
        // A locked default collection may hide its items from a search; "not found"
        // would then be a guess, and could lead to a new key over existing data.
        ObjectPtr<SecretCollection> collection;
        if (const auto status = defaultCollection(exchange, secrets.get(), collection);
            status != KeyStoreStatus::success)
            return KeyStoreRead{status, std::nullopt};
        // A missing or unlocked default collection means the search saw everything, so not-found
        // is real.
        if (!collection || !secret_collection_get_locked(collection.get()))
            return KeyStoreRead{KeyStoreStatus::itemNotFound, std::nullopt};
        if (!interactive)
            return KeyStoreRead{because(locked, KeyStoreStatus::interactionNotAllowed), std::nullopt};
        if (const auto status = unlock(exchange, secrets.get(), collection.get()); status != KeyStoreStatus::success)
            return KeyStoreRead{status, std::nullopt};
        // Searches again after the unlock; items hidden by the lock can now appear.
        if (const auto status = search(exchange, secrets.get(), attributes.get(), items);
            status != KeyStoreStatus::success)
            return KeyStoreRead{status, std::nullopt};
        if (!items)
            return KeyStoreRead{KeyStoreStatus::itemNotFound, std::nullopt};
    }

    // Only the first match is read. Because search() lists unlocked items first, a locked one is
    // chosen only when every match is locked.
    auto *item = SECRET_ITEM(items->data);
    if (secret_item_get_locked(item)) {
        if (!interactive)
            return KeyStoreRead{because(locked, KeyStoreStatus::interactionNotAllowed), std::nullopt};
        if (const auto status = unlock(exchange, secrets.get(), item); status != KeyStoreStatus::success)
            return KeyStoreRead{status, std::nullopt};
    }
    // The item is unlocked by now, either already or after the prompt.
    return loadSecret(exchange, item);
}

std::int32_t SecretServiceKeyStore::add(const QString &service, const QString &account, const QByteArray &secret,
                                        const QString &label)
{
    failureReason = nullptr;
    return noteOutcome(addItem(service, account, secret, label));
}

// Never overwrites: an existing item for the pair yields duplicateItem and writes nothing. The
// call never prompts and uses the short time-out.
std::int32_t SecretServiceKeyStore::addItem(const QString &service, const QString &account, const QByteArray &secret,
                                            const QString &label)
{
    if (!sessionBusKnown())
        return because(noService, KeyStoreStatus::interactionNotAllowed);
    Exchange exchange(m_options.timeoutMs);
    ObjectPtr<SecretService> secrets;
    Attributes attributes;
    ItemList items;
    if (const auto status = openAndSearch(exchange, service, account, secrets, attributes, items);
        status != KeyStoreStatus::success)
        return status;
    if (items)
        return KeyStoreStatus::duplicateItem;

    ObjectPtr<SecretItem> created;
    return createItem(exchange, secrets.get(), attributes.get(), secret, label, SECRET_ITEM_CREATE_NONE, created);
}

std::int32_t SecretServiceKeyStore::replace(const QString &service, const QString &account, const QByteArray &secret,
                                            const QString &label)
{
    failureReason = nullptr;
    return noteOutcome(replaceItem(service, account, secret, label));
}

std::int32_t SecretServiceKeyStore::replaceItem(const QString &service, const QString &account,
                                                const QByteArray &secret, const QString &label)
{
    if (!sessionBusKnown())
        return because(noService, KeyStoreStatus::interactionNotAllowed);
    Exchange exchange(m_options.timeoutMs);
    ObjectPtr<SecretService> secrets;
    Attributes attributes;
    ItemList items;
    if (const auto status = openAndSearch(exchange, service, account, secrets, attributes, items);
        status != KeyStoreStatus::success)
        return status;
    // Every match is checked before anything is written, so a locked item anywhere stops the
    // replacement before a new item exists.
    for (GList *entry = items.get(); entry; entry = entry->next) {
        if (secret_item_get_locked(SECRET_ITEM(entry->data)))
            return because(locked, KeyStoreStatus::interactionNotAllowed);
    }
    ObjectPtr<SecretItem> created;
    // SECRET_ITEM_CREATE_REPLACE lets the service overwrite a matching item in the default
    // collection instead of adding a second one.
    if (const auto status
        = createItem(exchange, secrets.get(), attributes.get(), secret, label, SECRET_ITEM_CREATE_REPLACE, created);
        status != KeyStoreStatus::success)
        return status;
    // A create that reports no error but returns no item counts as a service error.
    if (!created)
        return because(serviceError, KeyStoreStatus::internalError);

    // Items of the same service and account elsewhere (another collection) go,
    // so that one item holds the secret.
    const char *createdPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(created.get()));
    for (GList *entry = items.get(); entry; entry = entry->next) {
        auto *item = SECRET_ITEM(entry->data);
        // Items are compared by D-Bus object path, so the item just written is kept. g_strcmp0
        // also accepts null paths.
        if (g_strcmp0(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)), createdPath) == 0)
            continue;
        secret_item_delete(item, exchange.cancellable(), &Exchange::finished, exchange.begin());
        auto deleted = exchange.wait();
        if (!deleted)
            return timedOut();
        GError *failure = nullptr;
        secret_item_delete_finish(item, deleted.get(), &failure);
        // An item already gone when deleted is not a failure.
        if (ErrorPtr error(failure); error && statusOf(error.get()) != KeyStoreStatus::itemNotFound)
            return statusOf(error.get());
    }
    return KeyStoreStatus::success;
}

std::int32_t SecretServiceKeyStore::remove(const QString &service, const QString &account)
{
    failureReason = nullptr;
    return noteOutcome(removeItem(service, account));
}

// Deletes every item for the pair. It never prompts, and refuses when any match is locked.
std::int32_t SecretServiceKeyStore::removeItem(const QString &service, const QString &account)
{
    if (!sessionBusKnown())
        return because(noService, KeyStoreStatus::interactionNotAllowed);
    Exchange exchange(m_options.timeoutMs);
    ObjectPtr<SecretService> secrets;
    Attributes attributes;
    ItemList items;
    if (const auto status = openAndSearch(exchange, service, account, secrets, attributes, items);
        status != KeyStoreStatus::success)
        return status;
    // When nothing matches, the result is itemNotFound rather than success.
    if (!items)
        return KeyStoreStatus::itemNotFound;
    for (GList *entry = items.get(); entry; entry = entry->next) {
        if (secret_item_get_locked(SECRET_ITEM(entry->data)))
            return because(locked, KeyStoreStatus::interactionNotAllowed);
    }
    // Deletes one item at a time and stops at the first failure or time-out. Items deleted before
    // that stay deleted.
    for (GList *entry = items.get(); entry; entry = entry->next) {
        auto *item = SECRET_ITEM(entry->data);
        secret_item_delete(item, exchange.cancellable(), &Exchange::finished, exchange.begin());
        auto result = exchange.wait();
        if (!result)
            return timedOut();
        GError *raw = nullptr;
        secret_item_delete_finish(item, result.get(), &raw);
        if (ErrorPtr error(raw); error)
            return statusOf(error.get());
    }
    return KeyStoreStatus::success;
}

} // namespace ostrel
