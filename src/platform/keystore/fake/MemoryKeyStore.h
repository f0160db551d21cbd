#pragma once

#include "core/vault/KeyStore.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace ostrel {

// A key store held in memory, for tests and the self-check mode. Besides plain
// items it can be scripted to answer any status a desktop store gives: a one-off
// answer per operation and service, a locked state with an unlock prompt that the
// "user" accepts or dismisses, and a hook that runs before an add (another process
// adding the same item meanwhile). It records every call. Thread-safe.
class MemoryKeyStore : public KeyStore {
public:
    enum class Operation { read, add, remove, replace };

    struct Call {
        Operation operation;
        QString service;
        QString account;
        bool interactive = false;
        friend bool operator==(const Call &, const Call &) = default;
    };

    // Given once, instead of doing the work, by the next matching call.
    struct Answer {
        std::int32_t status = KeyStoreStatus::success;
        std::optional<QByteArray> data; // a read's data; with status success, absent means "no data"
    };

    void setItem(const QString &service, const QString &account, const QByteArray &secret, const QString &label = {});
    std::optional<QByteArray> secret(const QString &service, const QString &account) const;
    std::optional<QString> label(const QString &service, const QString &account) const;

    // Queues a one-off answer for the next `operation` on `service`.
    void script(Operation operation, const QString &service, Answer answer);
    // While locked, reads without `interactive`, adds and removes answer
    // interactionNotAllowed; an interactive read shows the "prompt": accepted, the
    // store unlocks and the read goes on; dismissed, it answers userCanceled.
    void setLocked(bool locked);
    void setPromptAccepted(bool accepted);
    bool isLocked() const;
    // Runs at the start of every add that is not answered by a script.
    void setBeforeAdd(std::function<void(MemoryKeyStore &store, const QString &service)> hook);

    QList<Call> calls() const;
    // The services of every call of one operation, in order.
    QStringList services(Operation operation) const;

    KeyStoreRead read(const QString &service, const QString &account, bool interactive) override;
    std::int32_t add(const QString &service, const QString &account, const QByteArray &secret,
                     const QString &label) override;
    // Overwrites or adds the item; locked: interactionNotAllowed.
    std::int32_t replace(const QString &service, const QString &account, const QByteArray &secret,
                         const QString &label) override;
    std::int32_t remove(const QString &service, const QString &account) override;
    // "locked" while locked, else empty.
    QString lastFailureReason() const override;

private:
    struct Item {
        QByteArray secret;
        QString label;
    };
    using Key = std::pair<QString, QString>;
    std::optional<Answer> takeScript(Operation operation, const QString &service);

    mutable std::recursive_mutex m_mutex;
    QMap<Key, Item> m_items;
    QList<std::tuple<Operation, QString, Answer>> m_scripts;
    QList<Call> m_calls;
    bool m_locked = false;
    bool m_promptAccepted = true;
    std::function<void(MemoryKeyStore &, const QString &)> m_beforeAdd;
};

} // namespace ostrel
