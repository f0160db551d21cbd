/*
 * A thread-safe in-memory key store for tests, built from one map of items keyed by service and
 * account, a queue of one-off scripted answers, a log of calls and a lock/prompt switch, all
 * behind a single recursive mutex. Each store call first logs itself, then takes a matching
 * scripted answer if one is queued, and only otherwise does the real work. The mutex is recursive
 * because the before-add hook gets the store itself and runs with the lock held, so it can call
 * setItem or other members without deadlocking.
 */
#include "platform/keystore/fake/MemoryKeyStore.h"

namespace ostrel {

// Test setup that bypasses the lock state, scripts and call log; QMap::insert overwrites any
// existing item for the same key.
void MemoryKeyStore::setItem(const QString &service, const QString &account, const QByteArray &secret,
                             const QString &label)
{
    std::lock_guard lock(m_mutex);
    m_items.insert({service, account}, Item{secret, label});
}

std::optional<QByteArray> MemoryKeyStore::secret(const QString &service, const QString &account) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_items.constFind({service, account});
    if (found == m_items.cend())
        return std::nullopt;
    return found->secret;
}

std::optional<QString> MemoryKeyStore::label(const QString &service, const QString &account) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_items.constFind({service, account});
    if (found == m_items.cend())
        return std::nullopt;
    return found->label;
}

// Appended at the back, so several answers for the same operation and service are given out
// first-in, first-out.
void MemoryKeyStore::script(Operation operation, const QString &service, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_scripts.append({operation, service, std::move(answer)});
}

void MemoryKeyStore::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

void MemoryKeyStore::setPromptAccepted(bool accepted)
{
    std::lock_guard lock(m_mutex);
    m_promptAccepted = accepted;
}

bool MemoryKeyStore::isLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

void MemoryKeyStore::setBeforeAdd(std::function<void(MemoryKeyStore &, const QString &)> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeAdd = std::move(hook);
}

QList<MemoryKeyStore::Call> MemoryKeyStore::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

QStringList MemoryKeyStore::services(Operation operation) const
{
    std::lock_guard lock(m_mutex);
    QStringList services;
    for (const Call &call : m_calls) {
        if (call.operation == operation)
            services.append(call.service);
    }
    return services;
}

// The caller must already hold m_mutex. Matches only on operation and service, ignoring the
// account, and removes the first match so each answer is used once.
std::optional<MemoryKeyStore::Answer> MemoryKeyStore::takeScript(Operation operation, const QString &service)
{
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        if (std::get<0>(m_scripts[i]) == operation && std::get<1>(m_scripts[i]) == service) {
            Answer answer = std::get<2>(m_scripts[i]);
            m_scripts.removeAt(i);
            return answer;
        }
    }
    return std::nullopt;
}

KeyStoreRead MemoryKeyStore::read(const QString &service, const QString &account, bool interactive)
{
    std::lock_guard lock(m_mutex);
    // Logged before the script check, so scripted calls also appear in calls() and services().
    m_calls.append({Operation::read, service, account, interactive});
    // A scripted answer wins even while locked, e.g. script(read, "s", {itemNotFound}) yields
    // itemNotFound for a locked store.
    if (auto answer = takeScript(Operation::read, service))
        return KeyStoreRead{answer->status, answer->data};
    if (m_locked) {
        if (!interactive)
            return KeyStoreRead{KeyStoreStatus::interactionNotAllowed, std::nullopt};
        if (!m_promptAccepted)
            return KeyStoreRead{KeyStoreStatus::userCanceled, std::nullopt};
        // An accepted prompt unlocks the store for good, so every later call runs unlocked until
        // setLocked(true).
        m_locked = false;
    }
    const auto found = m_items.constFind({service, account});
    if (found == m_items.cend())
        return KeyStoreRead{KeyStoreStatus::itemNotFound, std::nullopt};
    return KeyStoreRead{KeyStoreStatus::success, found->secret};
}

std::int32_t MemoryKeyStore::add(const QString &service, const QString &account, const QByteArray &secret,
                                 const QString &label)
{
    std::lock_guard lock(m_mutex);
    m_calls.append({Operation::add, service, account, false});
    if (auto answer = takeScript(Operation::add, service))
        return answer->status;
    // Runs before the lock and duplicate checks, so a hook that calls setItem for the same service
    // and account makes this add answer duplicateItem.
    if (m_beforeAdd)
        m_beforeAdd(*this, service);
    if (m_locked)
        return KeyStoreStatus::interactionNotAllowed;
    if (m_items.contains({service, account}))
        return KeyStoreStatus::duplicateItem;
    m_items.insert({service, account}, Item{secret, label});
    return KeyStoreStatus::success;
}

std::int32_t MemoryKeyStore::replace(const QString &service, const QString &account, const QByteArray &secret,
                                     const QString &label)
{
    std::lock_guard lock(m_mutex);
    m_calls.append({Operation::replace, service, account, false});
    if (auto answer = takeScript(Operation::replace, service))
        return answer->status;
    if (m_locked)
        return KeyStoreStatus::interactionNotAllowed;
    // No duplicate check: the QMap insert overwrites an existing item or adds a new one.
    m_items.insert({service, account}, Item{secret, label});
    return KeyStoreStatus::success;
}

std::int32_t MemoryKeyStore::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    m_calls.append({Operation::remove, service, account, false});
    if (auto answer = takeScript(Operation::remove, service))
        return answer->status;
    if (m_locked)
        return KeyStoreStatus::interactionNotAllowed;
    // QMap::remove returns the number of removed entries, so 0 means the item was absent.
    return m_items.remove({service, account}) > 0 ? KeyStoreStatus::success : KeyStoreStatus::itemNotFound;
}

QString MemoryKeyStore::lastFailureReason() const
{
    std::lock_guard lock(m_mutex);
    // Reflects only the current lock state, not the outcome of the last call.
    return m_locked ? QStringLiteral("locked") : QString();
}

} // namespace ostrel
