/*
 * Keeps the AI feature's per-provider state on the main thread: the stored preferences, one status
 * line per provider, and the running connection checks. Key-store loads, saves and removals run
 * through runInBackground. Their results come back on the main thread, where a QPointer guard
 * drops them if the controller is gone. Each check in m_checks carries an id from a rising
 * counter, and finishCheck ignores a report whose id no longer matches. In the self-check mode no
 * setting is read or written, and key work is skipped or fails at once.
 */
#include "app/model/ai/AIController.h"

#include "app/model/ai/AISettings.h"
#include "core/ai/AITexts.h"
#include "core/common/Text.h"
#include "platform/ai/AIClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace ostrel {

// m_keys and m_handoff can read m_backends here because it is declared, and so initialized, before
// them. A missing or unparsable stored record leaves the default preferences.
AIController::AIController(bool isTest, AIBackends backends, QObject *parent)
    : QObject(parent), m_isTest(isTest), m_backends(std::move(backends)),
      m_keys(std::make_shared<AIKeyStore>(m_backends.keyStore)),
      m_handoff(std::make_unique<AIHandoffController>(isTest, m_backends.launcher, m_backends.settings))
{
    if (!m_isTest && m_backends.settings) {
        if (const std::optional<QString> stored = m_backends.settings->string(preferencesKey)) {
            if (std::optional<AIPreferences> record = AIPreferences::fromJson(stored->toUtf8()))
                m_preferences = *record;
        }
    }
}

// The running checks' calls go with it and never answer.
AIController::~AIController() = default;

// A runner given in the backends takes precedence. Otherwise work runs on the global pool, and
// finished is queued to the application object so it runs in the main thread's event loop.
void AIController::runInBackground(std::function<void()> work, std::function<void()> finished) const
{
    if (m_backends.runInBackground) {
        m_backends.runInBackground(std::move(work), std::move(finished));
        return;
    }
    QThreadPool::globalInstance()->start([work = std::move(work), finished = std::move(finished)]() mutable {
        work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(finished), Qt::QueuedConnection);
    });
}

// The record is written to settings even when it is unchanged; only the signal depends on a real
// change.
void AIController::setPreferences(const AIPreferences &value)
{
    const bool changed = value != m_preferences;
    m_preferences = value;
    if (!m_isTest && m_backends.settings)
        m_backends.settings->setString(preferencesKey, QString::fromUtf8(m_preferences.toJson()));
    if (changed)
        Q_EMIT preferencesChanged();
}

// Emits connectionChanged only when a line existed.
void AIController::clearStatus(AIProvider provider)
{
    if (m_connection.contains(provider))
        setStatus(provider, std::nullopt);
}

// Emits connectionChanged every time, even when the text is the same as before.
void AIController::setStatus(AIProvider provider, const std::optional<QString> &text)
{
    if (text)
        m_connection.insert(provider, *text);
    else
        m_connection.remove(provider);
    Q_EMIT connectionChanged(provider);
}

void AIController::setConfigured(AIProvider provider, bool configured)
{
    // Works on a copy so that setPreferences can compare old and new. Inserting a provider that is
    // already configured leaves the preferences equal, so no signal is emitted.
    AIPreferences next = m_preferences;
    if (configured)
        next.configured.insert(AIProviders::rawValue(provider));
    else
        next.configured.remove(AIProviders::rawValue(provider));
    setPreferences(next);
}

bool AIController::saveKey(const QString &typed, AIProvider provider)
{
    // Trimming comes first, so "  abcd " becomes "abcd" and is accepted, while "ab cd" is refused
    // because of its inner space.
    const QString key = text::trimmed(typed);
    if (key.isEmpty() || std::any_of(key.cbegin(), key.cend(), [](QChar c) { return text::isWhiteSpace(c); })) {
        setStatus(provider, AITexts::enterKey);
        return false;
    }
    if (m_isTest)
        return false;
    // The result passes from the worker to the main thread through this shared Result. The key
    // store is captured by shared pointer, so the work may outlive the controller.
    auto outcome = std::make_shared<Result<void>>();
    QPointer<AIController> self(this);
    runInBackground([keys = m_keys, outcome, key, provider] { *outcome = keys->save(key, provider); },
                    [self, outcome, provider] {
                        if (!self)
                            return;
                        if (!*outcome) {
                            self->setStatus(provider, outcome->error().message);
                            Q_EMIT self->keySaveFinished(provider, false);
                            return;
                        }
                        self->setConfigured(provider, true);
                        self->setStatus(provider, AITexts::keySaved);
                        Q_EMIT self->keySaveFinished(provider, true);
                    });
    return true;
}

void AIController::removeKey(AIProvider provider)
{
    if (m_isTest)
        return;
    auto outcome = std::make_shared<Result<void>>();
    QPointer<AIController> self(this);
    runInBackground([keys = m_keys, outcome, provider] { *outcome = keys->remove(provider); },
                    [self, outcome, provider] {
                        if (!self)
                            return;
                        if (!*outcome) {
                            self->setStatus(provider, outcome->error().message);
                            return;
                        }
                        self->setConfigured(provider, false);
                        self->setStatus(provider, AITexts::keyRemoved);
                    });
}

// A second call for a provider whose check is still running is ignored. The model is read now, so
// later edits to the preferences do not affect this check.
void AIController::check(AIProvider provider)
{
    if (m_checking.contains(provider))
        return;
    m_checking.insert(provider);
    Q_EMIT checkingChanged();
    setStatus(provider, std::nullopt);
    const QString model = text::trimmed(m_preferences.model(provider));
    const quint64 id = ++m_nextCheck;
    // insert_or_assign replaces any leftover entry for the provider with the new id and no call.
    m_checks.insert_or_assign(provider, Check{id, false, nullptr});

    QPointer<AIController> self(this);
    if (m_isTest) {
        // Fails before any key-store access or request.
        QTimer::singleShot(
            0, this, [this, provider, id] { finishCheck(provider, id, AIError(AIError::Kind::missingKey).message()); });
        return;
    }
    auto key = std::make_shared<Result<QString>>();
    runInBackground([keys = m_keys, key, provider] { *key = keys->load(provider); },
                    [self, key, provider, id, model] {
                        // The check may have been finished or replaced while the key loaded. The
                        // id comparison rejects a load that belongs to an older check.
                        if (!self || !self->m_checks.contains(provider) || self->m_checks[provider].id != id)
                            return;
                        Check &running = self->m_checks[provider];
                        // cancelChecks may have marked the check while its key was loading, before
                        // any call existed to cancel.
                        if (running.cancelled) {
                            self->finishCheck(provider, id, AITexts::checkCancelled);
                            return;
                        }
                        if (!*key) {
                            self->finishCheck(provider, id, key->error().message);
                            return;
                        }
                        // The reply callback holds a raw controller pointer. The call that answers
                        // is owned by this controller's m_checks entry.
                        AIController *controller = self.data();
                        running.call = self->m_backends.client->check(
                            provider, model, **key, [controller, provider, id](AIOutcome<void> outcome) {
                                if (outcome)
                                    controller->finishCheck(provider, id, AITexts::checkSucceeded);
                                else if (outcome.error().cancelled())
                                    controller->finishCheck(provider, id, AITexts::checkCancelled);
                                else
                                    controller->finishCheck(provider, id, outcome.error().error->message());
                            });
                    });
}

void AIController::finishCheck(AIProvider provider, quint64 id, const QString &status)
{
    const auto found = m_checks.find(provider);
    // Reports from a finished or replaced check end here.
    if (found == m_checks.end() || found->second.id != id)
        return;
    // The call may be the one answering now: it is released after this turn.
    if (std::unique_ptr<AICall> call = std::move(found->second.call))
        QTimer::singleShot(0, this, [doomed = std::shared_ptr<AICall>(std::move(call))] {});
    m_checks.erase(found);
    m_checking.remove(provider);
    setStatus(provider, status);
    Q_EMIT checkingChanged();
}

// Only marks the checks and cancels their calls. Each entry stays until its own report, or the end
// of its key load, reaches finishCheck. Self-check timers ignore the flag and still end with the
// missing-key message.
void AIController::cancelChecks()
{
    for (auto &[provider, running] : m_checks) {
        running.cancelled = true;
        if (running.call)
            running.call->cancel();
    }
}

std::optional<AIBackendCalls> AIController::backendCalls() const
{
    // Returns no counts unless the backends supplied a counter, as refusing() does.
    if (!m_backends.calls)
        return std::nullopt;
    return m_backends.calls();
}

} // namespace ostrel
