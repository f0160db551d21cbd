/*
 * Builds the hand-off mode page: a heading, the application picker, the action and language
 * pickers, either the custom instruction field or the instruction text, the editable body with its
 * counter, an explanation, a notice line and two copy buttons. Like the API page, it writes edits
 * into the shared job and redraws everything from the job in refresh, which is put off while the
 * page is hidden. Copying builds a prompt from the job's input and instruction and hands it to the
 * copy service as plain text. It can then ask the hand-off controller to open the chosen
 * application.
 */
#include "app/views/ai/HandoffView.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/ai/AIApplicationPicker.h"
#include "app/views/ai/AIJobControls.h"
#include "app/views/ai/AIViewFonts.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AIHandoff.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

HandoffView::HandoffView(AIViewModel model, AIJob &job, AIController &ai, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_job(job), m_ai(ai)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);

    auto *heading = new QLabel(AIViewTexts::handoffHeading, this);
    AIViewFonts::title(heading);
    column->addWidget(heading);

    // The picker works on the controller's hand-off part, whose application path also decides
    // whether copy-and-open is enabled.
    m_applications = new AIApplicationPicker(ai.handoff(), this);
    column->addWidget(m_applications);

    auto *choices = new QHBoxLayout;
    choices->setSpacing(10);
    auto *actionLabel = new QLabel(AIViewTexts::handoffActionPicker, this);
    m_action = AIJobControls::actionPicker(job, this);
    m_action->setObjectName(QStringLiteral("Ostrel.handoffAction"));
    actionLabel->setBuddy(m_action);
    m_language = AIJobControls::languagePicker(job, 150, this);
    m_language->setObjectName(QStringLiteral("Ostrel.handoffLanguage"));
    m_languageLabel = new QLabel(AIViewTexts::languagePicker, this);
    m_languageLabel->setBuddy(m_language);
    choices->addWidget(actionLabel);
    choices->addWidget(m_action);
    choices->addSpacing(6);
    choices->addWidget(m_languageLabel);
    choices->addWidget(m_language);
    choices->addStretch(1);
    column->addLayout(choices);

    m_custom = new GrowingTextField(QStringLiteral("Ostrel.handoffCustom"), AIViewTexts::handoffCustomPlaceholder, 2, 4,
                                    this);
    m_custom->onEdit = [this](const QString &text) { m_job.setCustom(text); };
    column->addWidget(m_custom);
    // Shows the job's instruction for the built-in actions; refresh hides it for the custom
    // action, where the editable field takes its place.
    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("Ostrel.handoffInstruction"));
    m_instruction->setWordWrap(true);
    m_instruction->setTextFormat(Qt::PlainText);
    AIViewFonts::callout(m_instruction, true);
    column->addWidget(m_instruction);

    auto *bodyRow = new QHBoxLayout;
    auto *body = new QLabel(AIViewTexts::handoffBody, this);
    AIViewFonts::headline(body);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Ostrel.handoffCount"));
    AIViewFonts::caption(m_count, true);
    bodyRow->addWidget(body);
    bodyRow->addStretch(1);
    bodyRow->addWidget(m_count);
    column->addLayout(bodyRow);

    m_input = new JobTextEditor(QStringLiteral("Ostrel.handoffInput"), 10, this);
    m_input->setAccessibleName(AIViewTexts::handoffBody);
    m_input->setFont(m_model.preferences.contentFont());
    // Body edits go into the same job input that the API page shows and sends.
    m_input->onEdit = [this](const QString &text) { m_job.setInput(text); };
    column->addWidget(m_input, 1);

    auto *explanation = new QLabel(AIViewTexts::handoffExplanation, this);
    explanation->setWordWrap(true);
    AIViewFonts::callout(explanation, true);
    column->addWidget(explanation);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("Ostrel.handoffNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    AIViewFonts::callout(m_notice, false);
    column->addWidget(m_notice);

    auto *buttons = new QHBoxLayout;
    m_copy = new QPushButton(AIViewTexts::copyPrompt, this);
    m_copy->setObjectName(QStringLiteral("Ostrel.handoffCopy"));
    m_copyAndOpen = new QPushButton(AIViewTexts::copyAndOpen, this);
    m_copyAndOpen->setObjectName(QStringLiteral("Ostrel.handoffOpen"));
    ControlStyles::accentButton(m_copyAndOpen);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(m_copyAndOpen);
    column->addLayout(buttons);

    connect(m_copy, &QPushButton::clicked, this, [this] { copy(false); });
    connect(m_copyAndOpen, &QPushButton::clicked, this, [this] { copy(true); });
    connect(&m_job, &AIJob::changed, this, &HandoffView::refresh);
    // The open button depends on whether an application path is set, so a change of path must
    // redraw the page as well.
    connect(&m_ai.handoff(), &AIHandoffController::applicationPathChanged, this, &HandoffView::refresh);
    connect(&m_model.preferences, &PreferenceState::changed, this,
            [this] { m_input->setFont(m_model.preferences.contentFont()); });
    refresh();
}

void HandoffView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void HandoffView::refresh()
{
    // Each keystroke changes the job: only the mode on screen follows at once.
    if (!isVisible()) {
        // The job's changes are caught up in showEvent once this page is shown again.
        m_stale = true;
        return;
    }
    m_stale = false;
    AIJobControls::showChoices(m_job, m_action, m_language, m_languageLabel);
    const bool custom = m_job.action() == AIAction::custom;
    m_custom->setVisible(custom);
    m_custom->display(m_job.custom());
    // The instruction text and the custom field are never shown together.
    m_instruction->setVisible(!custom);
    m_instruction->setText(m_job.instruction());
    // The counter is AIJobControls::characterCount of the input, followed directly by the
    // characters suffix.
    m_count->setText(AIJobControls::characterCount(m_job.input()) + AIViewTexts::characters);
    m_input->display(m_job.input());
    m_notice->setText(m_job.notice().value_or(QString()));
    m_notice->setVisible(m_job.notice().has_value());
    const bool canRun = m_job.canRun();
    m_copy->setEnabled(canRun);
    // Copy needs only a runnable job, while copy-and-open also needs a chosen application; an
    // empty path leaves it disabled.
    m_copyAndOpen->setEnabled(canRun && !m_ai.handoff().applicationPath().isEmpty());
}

void HandoffView::copy(bool open)
{
    // The prompt combines the current input with the job's instruction, which for the custom
    // action comes from the custom text.
    const QString prompt = AIHandoff::prompt(m_job.input(), m_job.instruction());
    // A new clip: it joins neither the history nor the templates.
    const Clip clip = Clip::fromText(prompt, AIViewTexts::promptSource);
    // The prompt is copied as plain text with no automatic paste, since the user pastes it into
    // the other application.
    if (!m_model.copying.copy(clip, CopyOptions{.plain = true, .imageOnly = false, .paste = false})) {
        // On failure, the notice reports it and no application is opened.
        m_job.setNotice(AIViewTexts::copyFailed);
        return;
    }
    // The success notice is set before opening, so any notice from the open callback replaces it.
    m_job.setNotice(AIViewTexts::promptCopied);
    if (!open)
        return;
    // The open callback may run later. The QPointer becomes null if the job is destroyed first,
    // and the notice is then dropped instead of reaching a deleted object.
    QPointer<AIJob> job(&m_job);
    m_ai.handoff().open([job](const QString &notice) {
        if (job)
            job->setNotice(notice);
    });
}

} // namespace ostrel
