/*
 * Runs one text transformation request for an AI window and publishes its state through changed().
 * run() snapshots the provider, input, instruction and model. It then loads the key on the
 * controller's background runner and passes it to the client. Every callback compares its captured
 * generation with m_generation, which run() and cancel() replace, so answers from an earlier run
 * are dropped. finishRun clears busy and releases the call on the next event-loop turn. In the
 * self-check mode run() fails with the missing-key message and never touches the key store.
 */
#include "app/model/ai/AIJob.h"

#include "app/model/ai/AIController.h"
#include "core/ai/AITexts.h"
#include "core/ai/AIWire.h"
#include "core/common/Text.h"
#include "platform/ai/AIClient.h"

#include <QPointer>
#include <QTimer>

namespace ostrel {

// The output provider starts equal to the chosen provider and changes only when a reply succeeds.
AIJob::AIJob(const Clip &clip, AIController &controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_input(clip.text), m_language(AITexts::defaultLanguage),
      m_provider(controller.preferences().provider), m_outputProvider(controller.preferences().provider),
      m_generation(QUuid::createUuid())
{}

// The running request goes with the job, without an answer.
AIJob::~AIJob() = default;

void AIJob::setInput(const QString &value)
{
    // Each setter emits changed() only when the value actually differs.
    if (value == m_input)
        return;
    m_input = value;
    Q_EMIT changed();
}

void AIJob::setAction(AIAction value)
{
    if (value == m_action)
        return;
    m_action = value;
    Q_EMIT changed();
}

void AIJob::setLanguage(const QString &value)
{
    if (value == m_language)
        return;
    m_language = value;
    Q_EMIT changed();
}

void AIJob::setCustom(const QString &value)
{
    if (value == m_custom)
        return;
    m_custom = value;
    Q_EMIT changed();
}

void AIJob::setProvider(AIProvider value)
{
    if (value == m_provider)
        return;
    m_provider = value;
    Q_EMIT changed();
}

void AIJob::setNotice(const std::optional<QString> &value)
{
    if (value == m_notice)
        return;
    m_notice = value;
    Q_EMIT changed();
}

void AIJob::setOutput(const QString &value)
{
    if (value == m_output)
        return;
    m_output = value;
    Q_EMIT changed();
}

void AIJob::setError(const std::optional<QString> &value)
{
    if (value == m_error)
        return;
    m_error = value;
    Q_EMIT changed();
}

QString AIJob::instruction() const { return AIActions::instruction(m_action, m_language, m_custom); }

bool AIJob::canRun() const
{
    // Blank means empty after trimming, but the length limits are checked on the untrimmed input.
    if (m_busy || text::trimmed(QStringView(m_input)).isEmpty())
        return false;
    const QString currentInstruction = instruction();
    return !currentInstruction.isEmpty() && AIWire::withinCharacters(m_input, AIWire::maxInputCharacters)
        && AIWire::withinCharacters(currentInstruction, AIWire::maxInstructionCharacters);
}

Clip AIJob::resultClip() const
{
    // Labelled with the provider that produced the output, so switching provider after a reply
    // does not relabel it.
    return Clip::fromText(m_output, AIProviders::shortName(m_outputProvider) + AITexts::resultSourceTail);
}

void AIJob::run()
{
    if (!canRun())
        return;
    // The new generation makes every callback of an earlier run return early. Resetting m_call
    // drops that run's call.
    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    const AIProvider provider = m_provider;
    const QString input = m_input;
    const QString currentInstruction = instruction();
    const QString model = text::trimmed(m_controller.preferences().model(provider));
    m_call.reset();
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    m_output.clear();
    m_incomplete = false;
    // The cleared state is published in a single changed().
    Q_EMIT changed();

    QPointer<AIJob> self(this);
    // Shared failure path: it stores the message and ends the run, but only for the run that
    // created it.
    const auto fail = [self, generation](const QString &message) {
        if (!self || self->m_generation != generation)
            return;
        self->m_error = message;
        self->finishRun(generation);
    };
    if (m_controller.isTest()) {
        // No key-store access and no request in the self-check mode.
        QTimer::singleShot(0, this, [fail] { fail(AIError(AIError::Kind::missingKey).message()); });
        return;
    }
    auto key = std::make_shared<Result<QString>>();
    AIController &controller = m_controller;
    controller.runInBackground([keys = controller.keyStore(), key, provider] { *key = keys->load(provider); },
                               [self, key, fail, generation, provider, model, input, currentInstruction] {
                                   // Discards a key load from an outdated run, or one that returns
                                   // after the job was destroyed.
                                   if (!self || self->m_generation != generation)
                                       return;
                                   if (!*key) {
                                       fail(key->error().message);
                                       return;
                                   }
                                   AIJob *job = self.data();
                                   // The reply callback holds a raw job pointer. The call it
                                   // answers is owned by m_call, which is released by finishRun,
                                   // cancel, a newer run, or the job's destruction.
                                   job->m_call = job->m_controller.client().execute(
                                       provider, model, **key, input, currentInstruction,
                                       [job, fail, generation, provider](AIOutcome<AIResult> outcome) {
                                           if (job->m_generation != generation)
                                               return;
                                           if (outcome) {
                                               job->m_outputProvider = provider;
                                               job->m_output = outcome->text;
                                               job->m_incomplete = outcome->incomplete;
                                               job->finishRun(generation);
                                           } else if (outcome.error().cancelled()) {
                                               job->finishRun(generation);
                                           } else {
                                               fail(outcome.error().error->message());
                                           }
                                       });
                               });
}

void AIJob::finishRun(const QUuid &generation)
{
    // A stale generation leaves busy and the call as they are.
    if (m_generation != generation)
        return;
    m_busy = false;
    // The call may be the one answering now: it is released after this turn.
    if (std::unique_ptr<AICall> call = std::move(m_call))
        QTimer::singleShot(0, this, [doomed = std::shared_ptr<AICall>(std::move(call))] {});
    Q_EMIT changed();
}

void AIJob::cancel()
{
    // Replacing the generation first makes any later answer of the dropped call ignored. Unlike
    // finishRun, the call is destroyed at once.
    m_generation = QUuid::createUuid();
    m_call.reset();
    m_busy = false;
    m_notice = AITexts::jobCancelled;
    m_error.reset();
    Q_EMIT changed();
}

} // namespace ostrel
