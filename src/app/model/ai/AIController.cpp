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

AIController::AIController(bool isTest, AIBackends backends, QObject *parent)
    : QObject(parent), isTest_(isTest), backends_(std::move(backends)),
      keys_(std::make_unique<AIKeyStore>(backends_.keyStore)),
      handoff_(std::make_unique<AIHandoffController>(isTest, backends_.launcher, backends_.settings))
{
    if (!isTest_ && backends_.settings) {
        if (const std::optional<QString> stored = backends_.settings->string(preferencesKey)) {
            if (std::optional<AIPreferences> record = AIPreferences::fromJson(stored->toUtf8()))
                preferences_ = *record;
        }
    }
}

// The running checks' calls go with it and never answer.
AIController::~AIController() = default;

void AIController::runInBackground(std::function<void()> work, std::function<void()> finished) const
{
    if (backends_.runInBackground) {
        backends_.runInBackground(std::move(work), std::move(finished));
        return;
    }
    QThreadPool::globalInstance()->start([work = std::move(work), finished = std::move(finished)]() mutable {
        work();
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(finished), Qt::QueuedConnection);
    });
}

void AIController::setPreferences(const AIPreferences &value)
{
    const bool changed = value != preferences_;
    preferences_ = value;
    if (!isTest_ && backends_.settings)
        backends_.settings->setString(preferencesKey, QString::fromUtf8(preferences_.toJson()));
    if (changed)
        Q_EMIT preferencesChanged();
}

void AIController::setStatus(AIProvider provider, const std::optional<QString> &text)
{
    if (text)
        connection_.insert(provider, *text);
    else
        connection_.remove(provider);
    Q_EMIT connectionChanged(provider);
}

void AIController::setConfigured(AIProvider provider, bool configured)
{
    AIPreferences next = preferences_;
    if (configured)
        next.configured.insert(AIProviders::rawValue(provider));
    else
        next.configured.remove(AIProviders::rawValue(provider));
    setPreferences(next);
}

bool AIController::saveKey(const QString &typed, AIProvider provider)
{
    const QString key = text::trimmed(typed);
    if (key.isEmpty() || std::any_of(key.cbegin(), key.cend(), [](QChar c) { return text::isWhiteSpace(c); })) {
        setStatus(provider, AITexts::enterKey);
        return false;
    }
    if (isTest_)
        return false;
    auto outcome = std::make_shared<Result<void>>();
    QPointer<AIController> self(this);
    runInBackground([keys = keys_.get(), outcome, key, provider] { *outcome = keys->save(key, provider); },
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
    if (isTest_)
        return;
    auto outcome = std::make_shared<Result<void>>();
    QPointer<AIController> self(this);
    runInBackground([keys = keys_.get(), outcome, provider] { *outcome = keys->remove(provider); },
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

void AIController::check(AIProvider provider)
{
    if (checking_.contains(provider))
        return;
    checking_.insert(provider);
    Q_EMIT checkingChanged();
    setStatus(provider, std::nullopt);
    const QString model = text::trimmed(preferences_.model(provider));
    const quint64 id = ++nextCheck_;
    checks_.insert_or_assign(provider, Check{id, false, nullptr});

    QPointer<AIController> self(this);
    if (isTest_) {
        // Fails before any key-store access or request.
        QTimer::singleShot(
            0, this, [this, provider, id] { finishCheck(provider, id, AIError(AIError::Kind::missingKey).message()); });
        return;
    }
    auto key = std::make_shared<Result<QString>>();
    runInBackground([keys = keys_.get(), key, provider] { *key = keys->load(provider); },
                    [self, key, provider, id, model] {
                        if (!self || !self->checks_.contains(provider) || self->checks_[provider].id != id)
                            return;
                        Check &running = self->checks_[provider];
                        if (running.cancelled) {
                            self->finishCheck(provider, id, AITexts::checkCancelled);
                            return;
                        }
                        if (!*key) {
                            self->finishCheck(provider, id, key->error().message);
                            return;
                        }
                        AIController *controller = self.data();
                        running.call = self->backends_.client->check(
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
    const auto found = checks_.find(provider);
    if (found == checks_.end() || found->second.id != id)
        return;
    // The call may be the one answering now: it is released after this turn.
    if (std::unique_ptr<AICall> call = std::move(found->second.call))
        QTimer::singleShot(0, this, [doomed = std::shared_ptr<AICall>(std::move(call))] {});
    checks_.erase(found);
    checking_.remove(provider);
    setStatus(provider, status);
    Q_EMIT checkingChanged();
}

void AIController::cancelChecks()
{
    for (auto &[provider, running] : checks_) {
        running.cancelled = true;
        if (running.call)
            running.call->cancel();
    }
}

std::optional<AIBackendCalls> AIController::backendCalls() const
{
    if (!backends_.calls)
        return std::nullopt;
    return backends_.calls();
}

} // namespace ostrel
