/*
 * Test doubles for the AI layer: a scripted AI client, an in-memory settings store, a scripted
 * application launcher and a background runner that runs work at once. For each request the client
 * creates a shared Record. The test sees it through records, and the returned Call object holds it
 * too. The Call marks the record destroyed when it dies. On cancel it queues a cancellation answer
 * for the next event-loop turn, and that answer is dropped if the call is destroyed first. The
 * launcher and the runner also report completion through a zero-delay single-shot timer on the
 * application object, so those answers only arrive while a QCoreApplication event loop runs.
 */
#pragma once

#include "app/model/ai/AIBackends.h"
#include "app/model/ai/AISettings.h"
#include "platform/ai/AIClient.h"
#include "platform/launcher/AppLauncher.h"

#include <QCoreApplication>
#include <QMap>
#include <QTimer>

#include <memory>

namespace ostrel::test {

// A client whose calls the test answers; it records what each call asked and
// whether the call was cancelled or destroyed.
class ScriptedAIClient final : public AIClient {
public:
    // State shared by the test and the Call for one request; execute() sets only the execute
    // handler and check() sets only the check handler, matching kind.
    struct Record {
        QString kind; // "execute" or "check"
        AIProvider provider;
        QString model, key, input, instruction;
        bool cancelled = false;
        bool destroyed = false;
        std::function<void(AIOutcome<AIResult>)> execute;
        std::function<void(AIOutcome<void>)> check;
    };

    std::unique_ptr<AICall> execute(AIProvider provider, const QString &model, const QString &key, const QString &input,
                                    const QString &instruction, ResultHandler done) override
    {
        // Aggregate initialisation fills kind through instruction and leaves both flags false; the
        // handler is moved in afterwards.
        auto record = std::make_shared<Record>(Record{"execute", provider, model, key, input, instruction});
        record->execute = std::move(done);
        records.append(record);
        // The record stays in records after the Call is gone, so the test can still read destroyed
        // and cancelled.
        return std::make_unique<Call>(record);
    }
    std::unique_ptr<AICall> check(AIProvider provider, const QString &model, const QString &key,
                                  CheckHandler done) override
    {
        // A check has no input or instruction, so both stay empty.
        auto record = std::make_shared<Record>(Record{"check", provider, model, key, {}, {}});
        record->check = std::move(done);
        records.append(record);
        return std::make_unique<Call>(record);
    }

    // Answers call `index` (as the client does: only while it lives).
    void answer(qsizetype index, AIOutcome<AIResult> outcome)
    {
        // index counts calls of both kinds in the order they were made, and it must name an
        // execute record, since a check record has no execute handler.
        const auto record = records.at(index);
        if (!record->destroyed)
            record->execute(std::move(outcome));
    }
    void answerCheck(qsizetype index, AIOutcome<void> outcome)
    {
        // index must name a check record, for the same reason as in answer().
        const auto record = records.at(index);
        if (!record->destroyed)
            record->check(std::move(outcome));
    }

    // One entry per call, appended in call order; tests wait on its size to know that a request
    // has been made.
    QList<std::shared_ptr<Record>> records;

private:
    class Call final : public AICall {
    public:
        explicit Call(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
        // Marking the record destroyed lets answer(), answerCheck() and a queued cancellation skip
        // the handler once its owner has released the call.
        ~Call() override { m_record->destroyed = true; }
        void cancel() override
        {
            // A second cancel() does nothing, so at most one cancellation answer is queued per
            // call.
            if (m_record->cancelled)
                return;
            m_record->cancelled = true;
            // The lambda keeps its own copy of the shared pointer, because the Call may be
            // destroyed before the timer fires.
            auto record = m_record;
            QTimer::singleShot(0, QCoreApplication::instance(), [record] {
                // A call destroyed before the next event-loop turn gets no answer, just as in
                // answer().
                if (record->destroyed)
                    return;
                // Only execute records have an execute handler, so its presence picks which
                // handler receives the cancellation.
                if (record->execute)
                    record->execute(std::unexpected(AIFailure::cancellation()));
                else
                    record->check(std::unexpected(AIFailure::cancellation()));
            });
        }

    private:
        std::shared_ptr<Record> m_record;
    };
};

// Settings in memory.
class MemoryAISettings final : public AISettings {
public:
    std::optional<QString> string(const QString &key) override
    {
        // An absent key gives nullopt; a stored empty string gives an engaged optional that holds
        // it.
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    void setString(const QString &key, const QString &value) override
    {
        values.insert(key, value);
        // writes counts every setString, including one that stores a value already present.
        ++writes;
    }
    QMap<QString, QString> values;
    int writes = 0;
};

// A launcher with a fixed set of entries; it records launches and answers as told.
class ScriptedLauncher final : public AppLauncher {
public:
    std::optional<DesktopApplication> find(const QString &desktopId) override
    {
        return byId.contains(desktopId) ? std::optional<DesktopApplication>(byId.value(desktopId)) : std::nullopt;
    }
    QList<DesktopApplication> installed() override { return byId.values(); }
    std::optional<DesktopApplication> describe(const QString &path) override
    {
        // Entries in byId are searched by path first, so a listed entry comes back with its own
        // name.
        for (const DesktopApplication &entry : byId) {
            if (entry.path == path)
                return entry;
        }
        // Any other path ending in .desktop that does not contain the substring missing is
        // described as a generic entry named Other. For example, /x/tool.desktop gives {path,
        // Other}, while /x/missing.desktop and /tmp/file give nullopt.
        if (path.endsWith(QStringLiteral(".desktop")) && !path.contains(QStringLiteral("missing")))
            return DesktopApplication{path, QStringLiteral("Other")};
        return std::nullopt;
    }
    // Only the suffix is compared, so ostrel.desktop in any directory counts as the own entry.
    bool isOwnEntry(const QString &path) override { return path.endsWith(QStringLiteral("/ostrel.desktop")); }
    void launch(const QString &path, std::function<void(LaunchOutcome)> done) override
    {
        // The path is recorded before the answer, even when outcome reports a failure.
        launched.append(path);
        // outcome is read now, so changing it after launch() does not alter the answer already
        // queued.
        const LaunchOutcome answer = outcome;
        QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), answer] { done(answer); });
    }

    QMap<QString, DesktopApplication> byId;
    QStringList launched;
    LaunchOutcome outcome = LaunchOutcome::launched;
};

// Runs the work at once and `finished` at the next turn of the event loop.
inline void runAtOnce(std::function<void()> work, std::function<void()> finished)
{
    // work runs synchronously on the caller's thread and only finished is deferred, so the caller
    // returns before its completion handler runs.
    work();
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(finished));
}

} // namespace ostrel::test
