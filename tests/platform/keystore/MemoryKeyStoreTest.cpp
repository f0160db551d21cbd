/*
 * Exercises the in-memory key store fake used in place of a desktop keyring. It answers with the
 * same statuses as a real store, and a scripted answer replaces the result of one matching call.
 * While it is locked, non-interactive calls are refused, and an interactive read either unlocks it
 * or is cancelled, depending on whether the prompt is set to be accepted. Every call is logged by
 * operation, so tests can check which service names were used.
 */
#include "platform/keystore/fake/MemoryKeyStore.h"

#include <gtest/gtest.h>

using namespace ostrel;
using Op = MemoryKeyStore::Operation;

TEST(MemoryKeyStore, BehavesLikeADesktopStoreAndAnswersScriptsOnce)
{
    MemoryKeyStore store;
    const QString service = QStringLiteral("svc");
    const QString account = QStringLiteral("acct");
    EXPECT_EQ(store.read(service, account, false).status, KeyStoreStatus::itemNotFound);
    EXPECT_EQ(store.add(service, account, "one", QStringLiteral("label")), KeyStoreStatus::success);
    // A second add for the same service and account is refused and keeps the first data.
    EXPECT_EQ(store.add(service, account, "two", QString()), KeyStoreStatus::duplicateItem);
    EXPECT_EQ(store.read(service, account, false).data, QByteArray("one"));
    EXPECT_EQ(store.label(service, account), QStringLiteral("label"));

    // The scripted userCanceled replaces only the next read for this service; the read after it
    // reaches the stored item again.
    store.script(Op::read, service, {KeyStoreStatus::userCanceled, std::nullopt});
    EXPECT_EQ(store.read(service, account, true).status, KeyStoreStatus::userCanceled);
    EXPECT_EQ(store.read(service, account, true).status, KeyStoreStatus::success) << "a script answers once";

    store.setLocked(true);
    // Locked, every call that may not prompt is refused with interactionNotAllowed, even an add
    // for a service that has no item yet.
    EXPECT_EQ(store.read(service, account, false).status, KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(store.add(QStringLiteral("other"), account, "x", QString()), KeyStoreStatus::interactionNotAllowed);
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::interactionNotAllowed);
    store.setPromptAccepted(false);
    // A refused prompt cancels the read and leaves the store locked; an accepted one unlocks it
    // and returns the data.
    EXPECT_EQ(store.read(service, account, true).status, KeyStoreStatus::userCanceled);
    EXPECT_TRUE(store.isLocked());
    store.setPromptAccepted(true);
    EXPECT_EQ(store.read(service, account, true).data, QByteArray("one"));
    EXPECT_FALSE(store.isLocked());

    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::success);
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::itemNotFound);
    // The log holds every add, including the refused duplicate and the one refused while locked.
    EXPECT_EQ(store.services(Op::add), (QStringList{service, service, QStringLiteral("other")}));
}

TEST(MemoryKeyStore, ReplaceOverwritesOrAddsAndRefusesWhileLocked)
{
    MemoryKeyStore store;
    const QString service = QStringLiteral("svc");
    const QString account = QStringLiteral("acct");
    EXPECT_EQ(store.replace(service, account, "one", QStringLiteral("first")), KeyStoreStatus::success);
    EXPECT_EQ(store.replace(service, account, "two", QStringLiteral("second")), KeyStoreStatus::success);
    EXPECT_EQ(store.read(service, account, false).data, QByteArray("two"));
    EXPECT_EQ(store.label(service, account), QStringLiteral("second"));
    store.setLocked(true);
    // A locked replace is refused and leaves "two" in place, yet still appears in the replace log.
    EXPECT_EQ(store.replace(service, account, "three", QString()), KeyStoreStatus::interactionNotAllowed);
    store.setLocked(false);
    EXPECT_EQ(store.read(service, account, false).data, QByteArray("two"));
    EXPECT_EQ(store.services(Op::replace), (QStringList{service, service, service}));
}
