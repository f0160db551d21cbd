#include "app/model/ai/AIJob.h"

#include "app/model/ai/AIController.h"
#include "core/ai/AITexts.h"
#include "core/ai/AIWire.h"
#include "core/common/Text.h"
#include "platform/ai/AIClient.h"

#include <QPointer>
#include <QTimer>

namespace ostrel {

AIJob::AIJob(const Clip &clip, AIController &controller, QObject *parent)
    : QObject(parent), controller_(controller), input_(clip.text), language_(AITexts::defaultLanguage),
      provider_(controller.preferences().provider), outputProvider_(controller.preferences().provider),
      generation_(QUuid::createUuid())
{}

// The running request goes with the job, without an answer.
AIJob::~AIJob() = default;

void AIJob::setInput(const QString &value)
{
    if (value == input_)
        return;
    input_ = value;
    Q_EMIT changed();
}

void AIJob::setAction(AIAction value)
{
    if (value == action_)
        return;
    action_ = value;
    Q_EMIT changed();
}

void AIJob::setLanguage(const QString &value)
{
    if (value == language_)
        return;
    language_ = value;
    Q_EMIT changed();
}

void AIJob::setCustom(const QString &value)
{
    if (value == custom_)
        return;
    custom_ = value;
    Q_EMIT changed();
}

void AIJob::setProvider(AIProvider value)
{
    if (value == provider_)
        return;
    provider_ = value;
    Q_EMIT changed();
}

void AIJob::setNotice(const std::optional<QString> &value)
{
    if (value == notice_)
        return;
    notice_ = value;
    Q_EMIT changed();
}

QString AIJob::instruction() const { return AIActions::instruction(action_, language_, custom_); }

bool AIJob::canRun() const
{
    if (busy_ || text::trimmed(QStringView(input_)).isEmpty())
        return false;
    const QString currentInstruction = instruction();
    return !currentInstruction.isEmpty() && AIWire::withinCharacters(input_, AIWire::maxInputCharacters)
        && AIWire::withinCharacters(currentInstruction, AIWire::maxInstructionCharacters);
}

Clip AIJob::resultClip() const
{
    return Clip::fromText(output_, AIProviders::shortName(outputProvider_) + AITexts::resultSourceTail);
}

void AIJob::run()
{
    if (!canRun())
        return;
    const QUuid generation = QUuid::createUuid();
    generation_ = generation;
    const AIProvider provider = provider_;
    const QString input = input_;
    const QString currentInstruction = instruction();
    const QString model = text::trimmed(controller_.preferences().model(provider));
    call_.reset();
    busy_ = true;
    error_.reset();
    notice_.reset();
    output_.clear();
    incomplete_ = false;
    Q_EMIT changed();

    QPointer<AIJob> self(this);
    const auto fail = [self, generation](const QString &message) {
        if (!self || self->generation_ != generation)
            return;
        self->error_ = message;
        self->finishRun(generation);
    };
    if (controller_.isTest()) {
        // No key-store access and no request in the self-check mode.
        QTimer::singleShot(0, this, [fail] { fail(AIError(AIError::Kind::missingKey).message()); });
        return;
    }
    auto key = std::make_shared<Result<QString>>();
    AIController &controller = controller_;
    controller.runInBackground([keys = &controller.keyStore(), key, provider] { *key = keys->load(provider); },
                               [self, key, fail, generation, provider, model, input, currentInstruction] {
                                   if (!self || self->generation_ != generation)
                                       return;
                                   if (!*key) {
                                       fail(key->error().message);
                                       return;
                                   }
                                   AIJob *job = self.data();
                                   job->call_ = job->controller_.client().execute(
                                       provider, model, **key, input, currentInstruction,
                                       [job, fail, generation, provider](AIOutcome<AIResult> outcome) {
                                           if (job->generation_ != generation)
                                               return;
                                           if (outcome) {
                                               job->outputProvider_ = provider;
                                               job->output_ = outcome->text;
                                               job->incomplete_ = outcome->incomplete;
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
    if (generation_ != generation)
        return;
    busy_ = false;
    // The call may be the one answering now: it is released after this turn.
    if (std::unique_ptr<AICall> call = std::move(call_))
        QTimer::singleShot(0, this, [doomed = std::shared_ptr<AICall>(std::move(call))] {});
    Q_EMIT changed();
}

void AIJob::cancel()
{
    generation_ = QUuid::createUuid();
    call_.reset();
    busy_ = false;
    notice_ = AITexts::jobCancelled;
    error_.reset();
    Q_EMIT changed();
}

} // namespace ostrel
