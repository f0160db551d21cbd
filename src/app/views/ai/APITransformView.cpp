/*
 * Builds the API mode page from top to bottom: a header with the settings button, the provider,
 * action and language pickers, the model caption, the custom instruction field, a vertical
 * splitter with input and result panes, the state rows, the buttons and a footer. Data flows one
 * way. The editors' onEdit callbacks and the provider picker write into the shared job, and the
 * job's changed signal and the controller's preferencesChanged lead back to refresh, which sets
 * every widget's text, visibility and enabled state from the job alone. While the page is hidden,
 * refresh only marks it stale, and showEvent catches up. The result buttons take the job's result
 * clip and report back through the job's notice or error.
 */
#include "app/views/ai/APITransformView.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/ai/AIJobControls.h"
#include "app/views/ai/AIViewFonts.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AIProvider.h"
#include "core/ai/AIWire.h"
#include "core/common/Text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The red of errors and of a counter over the limit, readable on the window's background.
QColor red(const QWidget *widget)
{
    // A lightness under 128 (on the 0–255 scale) counts as a dark background and gets the lighter
    // red; a window colour of lightness 30, for example, picks the brighter red.
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x00, 0x15);
}

void paintRed(QLabel *label)
{
    QPalette palette = label->palette();
    // The colour goes on WindowText and that role becomes the foreground, which replaces the
    // PlaceholderText role that a caption may have set.
    palette.setColor(QPalette::WindowText, red(label));
    label->setPalette(palette);
    label->setForegroundRole(QPalette::WindowText);
}

// A label after the warning symbol, wrapping; `text` receives the label.
QWidget *symbolRow(QWidget *parent, const QString &objectName, QLabel **text)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *symbol = new QLabel(row);
    // The symbol is one text line high, so that with top alignment it sits level with the first
    // line of a wrapped message.
    const int size = row->fontMetrics().height();
    symbol->setPixmap(row->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    symbol->setAlignment(Qt::AlignTop);
    *text = new QLabel(row);
    (*text)->setWordWrap(true);
    (*text)->setTextFormat(Qt::PlainText);
    // Not secondary: the state messages keep the normal text colour unless paintRed is applied.
    AIViewFonts::callout(*text, false);
    layout->addWidget(symbol);
    layout->addWidget(*text, 1);
    return row;
}

// One pane of the splitter, at least 140 high: a row with the headline
// `title` and `trailing` at the end, then what the caller adds to the column.
// Padded 10 below (the input, above the divider) or above (the output).
std::pair<QWidget *, QVBoxLayout *> pane(QWidget *parent, const QString &title, QWidget *trailing, bool below)
{
    auto *widget = new QWidget(parent);
    // Together with setChildrenCollapsible(false) on the splitter, this stops either pane being
    // dragged below 140 pixels high.
    widget->setMinimumHeight(140);
    auto *column = new QVBoxLayout(widget);
    // With `below` true the 10 pixels go on top, as for the result pane; with false they go at the
    // bottom, as for the input pane. Either way the padding sits beside the divider.
    column->setContentsMargins(0, below ? 10 : 0, 0, below ? 0 : 10);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    auto *headline = new QLabel(title, widget);
    AIViewFonts::headline(headline);
    row->addWidget(headline);
    row->addStretch(1);
    // Once the row joins the column, Qt reparents `trailing` into the pane, which is why callers
    // can create it without a parent.
    row->addWidget(trailing);
    column->addLayout(row);
    return {widget, column};
}

// A small indeterminate progress indicator with a label.
QWidget *progressIndicator(QWidget *parent, const QString &label)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("Ostrel.aiProgress"));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *bar = new QProgressBar(box);
    // A range of 0 to 0 makes QProgressBar show an indeterminate busy animation instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(60, 8);
    auto *text = new QLabel(label, box);
    AIViewFonts::caption(text, true);
    layout->addWidget(bar);
    layout->addWidget(text);
    return box;
}

} // namespace

APITransformView::APITransformView(AIViewModel model, AIJob &job, AIController &ai, std::function<void()> settings,
                                   QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_job(job), m_ai(ai), m_settings(std::move(settings))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("✦ ") + AIViewTexts::apiHeading, this);
    AIViewFonts::title(heading);
    m_settingsButton = new QPushButton(AIViewTexts::settingsButton, this);
    m_settingsButton->setObjectName(QStringLiteral("Ostrel.aiSettings"));
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_settingsButton);
    column->addLayout(header);

    // Choices.
    m_choices = new QWidget(this);
    auto *choices = new QHBoxLayout(m_choices);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(16);
    auto *providerLabel = new QLabel(AIViewTexts::providerPicker, m_choices);
    m_provider = new QComboBox(m_choices);
    m_provider->setObjectName(QStringLiteral("Ostrel.aiProvider"));
    m_provider->setFixedWidth(180);
    // Each item stores the provider's enum value as its data. The activated handler and refresh
    // map between index and provider through that data, not through the item's position.
    for (AIProvider provider : AIProviders::all())
        m_provider->addItem(AIProviders::shortName(provider), int(provider));
    providerLabel->setBuddy(m_provider);
    auto *actionLabel = new QLabel(AIViewTexts::apiActionPicker, m_choices);
    m_action = AIJobControls::actionPicker(job, m_choices);
    m_action->setObjectName(QStringLiteral("Ostrel.aiAction"));
    actionLabel->setBuddy(m_action);
    m_language = AIJobControls::languagePicker(job, 140, m_choices);
    m_language->setObjectName(QStringLiteral("Ostrel.aiLanguage"));
    m_languageLabel = new QLabel(AIViewTexts::languagePicker, m_choices);
    m_languageLabel->setBuddy(m_language);
    auto *providerPair = new QHBoxLayout;
    providerPair->setSpacing(6);
    providerPair->addWidget(providerLabel);
    providerPair->addWidget(m_provider);
    auto *actionPair = new QHBoxLayout;
    actionPair->setSpacing(6);
    actionPair->addWidget(actionLabel);
    actionPair->addWidget(m_action);
    choices->addLayout(providerPair);
    choices->addLayout(actionPair);
    auto *languagePair = new QHBoxLayout;
    languagePair->setSpacing(6);
    languagePair->addWidget(m_languageLabel);
    languagePair->addWidget(m_language);
    choices->addLayout(languagePair);
    choices->addStretch(1);
    // Kept as one widget so that refresh can disable all three pickers together while the job is
    // busy.
    column->addWidget(m_choices);

    m_modelLine = new QLabel(this);
    m_modelLine->setObjectName(QStringLiteral("Ostrel.aiModelLine"));
    m_modelLine->setTextFormat(Qt::PlainText);
    AIViewFonts::caption(m_modelLine, true);
    column->addWidget(m_modelLine);

    m_custom = new GrowingTextField(QStringLiteral("Ostrel.aiCustom"), AIViewTexts::apiCustomPlaceholder, 2, 4, this);
    // Each edit goes straight into the job; refresh later writes the job's text back through
    // display.
    m_custom->onEdit = [this](const QString &text) { m_job.setCustom(text); };
    column->addWidget(m_custom);

    // The two resizable panes.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Ostrel.aiPanes"));
    m_splitter->setChildrenCollapsible(false);
    // Created without a parent; pane() puts it at the end of the input pane's title row.
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("Ostrel.aiCount"));
    AIViewFonts::caption(m_count, false);
    auto [inputPane, inputColumn] = pane(m_splitter, AIViewTexts::inputTitle, m_count, false);
    m_input = new JobTextEditor(QStringLiteral("Ostrel.aiInput"), 6, inputPane);
    m_input->setAccessibleName(AIViewTexts::inputTitle);
    m_input->setFont(m_model.preferences.contentFont());
    m_input->onEdit = [this](const QString &text) { m_job.setInput(text); };
    inputColumn->addWidget(m_input, 1);

    // Also created without a parent and placed at the end of the result title row; refresh shows
    // it only while the job is busy.
    m_progress = progressIndicator(nullptr, AIViewTexts::working);
    auto [outputPane, outputColumn] = pane(m_splitter, AIViewTexts::outputTitle, m_progress, true);
    m_outputStack = new QStackedWidget(outputPane);
    m_output = new JobTextEditor(QStringLiteral("Ostrel.aiOutput"), 6, m_outputStack);
    m_output->setAccessibleName(AIViewTexts::outputTitle);
    m_output->setFont(m_model.preferences.contentFont());
    m_output->onEdit = [this](const QString &text) { m_job.setOutput(text); };
    // The placeholder and the editor share a stack, so the result area shows a hint until the job
    // has output.
    m_placeholder = new QLabel(m_outputStack);
    m_placeholder->setObjectName(QStringLiteral("Ostrel.aiOutputPlaceholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    m_outputStack->addWidget(m_placeholder);
    m_outputStack->addWidget(m_output);
    outputColumn->addWidget(m_outputStack, 1);
    m_splitter->addWidget(inputPane);
    m_splitter->addWidget(outputPane);
    // Equal stretch factors share any extra height evenly between the input and the result.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    column->addWidget(m_splitter, 1);

    // States.
    QLabel *incompleteText = nullptr;
    // The incomplete message never changes, so its label is needed only long enough to set the
    // text.
    m_incomplete = symbolRow(this, QStringLiteral("Ostrel.aiIncomplete"), &incompleteText);
    incompleteText->setText(AIViewTexts::incomplete);
    column->addWidget(m_incomplete);
    // This label is kept in m_error because refresh rewrites the error text every time.
    m_errorRow = symbolRow(this, QStringLiteral("Ostrel.aiError"), &m_error);
    m_error->setObjectName(QStringLiteral("Ostrel.aiErrorText"));
    column->addWidget(m_errorRow);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("Ostrel.aiNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    AIViewFonts::caption(m_notice, true);
    column->addWidget(m_notice);

    // Buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_copy = new QPushButton(AIViewTexts::copy, this);
    m_copy->setObjectName(QStringLiteral("Ostrel.aiCopy"));
    m_saveHistory = new QPushButton(AIViewTexts::saveToHistory, this);
    m_saveHistory->setObjectName(QStringLiteral("Ostrel.aiSaveHistory"));
    m_saveTemplate = new QPushButton(AIViewTexts::saveAsTemplate, this);
    m_saveTemplate->setObjectName(QStringLiteral("Ostrel.aiSaveTemplate"));
    m_stop = new QPushButton(AIViewTexts::stop, this);
    m_stop->setObjectName(QStringLiteral("Ostrel.aiStop"));
    // Left without text here; refresh labels it with the current provider's name.
    m_send = new QPushButton(this);
    m_send->setObjectName(QStringLiteral("Ostrel.aiSend"));
    ControlStyles::accentButton(m_send);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_saveHistory);
    buttons->addWidget(m_saveTemplate);
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("Ostrel.aiFooter"));
    m_footer->setWordWrap(true);
    AIViewFonts::caption(m_footer, true);
    column->addWidget(m_footer);

    connect(m_settingsButton, &QPushButton::clicked, this, [this] {
        // The settings callback may be empty, in which case the button does nothing.
        if (m_settings)
            m_settings();
    });
    // activated is emitted only for a user's choice, not for setCurrentIndex, so the update made
    // in refresh never writes back to the job.
    connect(m_provider, &QComboBox::activated, this,
            [this](int index) { m_job.setProvider(AIProvider(m_provider->itemData(index).toInt())); });
    connect(m_send, &QPushButton::clicked, this, &APITransformView::send);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_job.cancel(); });
    connect(m_copy, &QPushButton::clicked, this, &APITransformView::copyResult);
    connect(m_saveHistory, &QPushButton::clicked, this, &APITransformView::saveResultToHistory);
    connect(m_saveTemplate, &QPushButton::clicked, this, &APITransformView::saveResultAsTemplate);
    connect(&m_job, &AIJob::changed, this, &APITransformView::refresh);
    // Controller preference changes can change the model caption, which refresh reads.
    connect(&m_ai, &AIController::preferencesChanged, this, &APITransformView::refresh);
    // Font changes are applied directly rather than through refresh, so they also reach the page
    // while it is hidden.
    connect(&m_model.preferences, &PreferenceState::changed, this, [this] {
        m_input->setFont(m_model.preferences.contentFont());
        m_output->setFont(m_model.preferences.contentFont());
    });
    refresh();
}

void APITransformView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A refresh that was skipped while hidden is replayed here, so the page never shows old state.
    if (m_stale)
        refresh();
}

void APITransformView::refresh()
{
    // Each keystroke changes the job: only the mode on screen follows at once.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // The busy flag and provider are read once, so every widget below is set from the same state.
    const bool busy = m_job.busy();
    const AIProvider provider = m_job.provider();
    m_settingsButton->setEnabled(!busy);
    m_choices->setEnabled(!busy);
    {
        // Blocked so that selecting the job's provider emits nothing. findData returns -1 for a
        // provider with no item, which clears the selection.
        const QSignalBlocker blocker(m_provider);
        m_provider->setCurrentIndex(m_provider->findData(int(provider)));
    }
    AIJobControls::showChoices(m_job, m_action, m_language, m_languageLabel);
    // The caption shows the model that the controller's preferences hold for this provider.
    m_modelLine->setText(m_ai.preferences().model(provider));
    const bool custom = m_job.action() == AIAction::custom;
    m_custom->setVisible(custom);
    m_custom->setEnabled(!busy);
    m_custom->display(m_job.custom());

    // The counter and the red share one number, and the test is strictly greater than. With a
    // limit of N, a count of N stays grey and N+1 turns red.
    const qsizetype count = text::graphemeCount(m_job.input());
    m_count->setText(QString::number(count) + AIViewTexts::inputLimit);
    if (count > AIWire::maxInputCharacters) {
        paintRed(m_count);
    } else {
        // paintRed changed both the palette and the role, so both are put back: a default palette
        // drops the red, and the placeholder role restores the secondary colour.
        m_count->setPalette(QPalette());
        m_count->setForegroundRole(QPalette::PlaceholderText);
    }
    m_input->display(m_job.input());
    // The input is both read-only and disabled while a request runs, so the text being sent cannot
    // be changed under it.
    m_input->setReadOnly(busy);
    m_input->setEnabled(!busy);

    m_progress->setVisible(busy);
    const bool hasOutput = !m_job.output().isEmpty();
    m_output->display(m_job.output());
    // The placeholder text follows the busy state even though the placeholder shows only while
    // there is no output.
    m_placeholder->setText(busy ? AIViewTexts::waiting : AIViewTexts::idle);
    // The cast gives both branches of the conditional the same type.
    m_outputStack->setCurrentWidget(hasOutput ? static_cast<QWidget *>(m_output) : m_placeholder);

    m_incomplete->setVisible(m_job.incomplete());
    // The text is reset every time, to empty when there is no error. paintRed is applied only when
    // there is an error, and the row's visibility hides the empty label otherwise.
    m_error->setText(m_job.error().value_or(QString()));
    if (m_job.error())
        paintRed(m_error);
    m_errorRow->setVisible(m_job.error().has_value());
    m_notice->setText(m_job.notice().value_or(QString()));
    m_notice->setVisible(m_job.notice().has_value());

    // The three result actions are enabled only when there is output; their handlers check again,
    // because they are also public methods.
    m_copy->setEnabled(hasOutput);
    m_saveHistory->setEnabled(hasOutput);
    m_saveTemplate->setEnabled(hasOutput);
    m_stop->setVisible(busy);
    // Stop and send take turns in the same place: only one of them is visible.
    m_send->setVisible(!busy);
    m_send->setText(AIProviders::shortName(provider) + AIViewTexts::sendTail);
    m_send->setEnabled(m_job.canRun());
    // The footer uses the provider's full label, while the send button uses the short name.
    m_footer->setText(AIViewTexts::footerHead + AIProviders::label(provider) + AIViewTexts::footerTail);
}

// The send button's enabled state already follows canRun; this simply starts the job.
void APITransformView::send() { m_job.run(); }

void APITransformView::copyResult()
{
    // Returns quietly on an empty result. Either outcome of the copy is reported as the job's
    // notice, failure included.
    if (m_job.output().isEmpty())
        return;
    // Every representation of the clip, with the marker, so the history is unchanged.
    if (m_model.copying.copy(m_job.resultClip(), CopyOptions{}))
        m_job.setNotice(AIViewTexts::copied);
    else
        m_job.setNotice(AIViewTexts::copyFailed);
}

void APITransformView::saveResultToHistory()
{
    if (m_job.output().isEmpty())
        return;
    // On failure, the store's own message is used when it has one, otherwise the generic text. It
    // is set as the job's error, so it appears in the red error row rather than as a notice.
    if (m_model.history.addHistory(m_job.resultClip(), true))
        m_job.setNotice(AIViewTexts::savedToHistory);
    else
        m_job.setError(m_model.history.storageError().value_or(AIViewTexts::saveFailed));
}

void APITransformView::saveResultAsTemplate()
{
    // The same empty-result guard as the other result actions.
    if (m_job.output().isEmpty())
        return;
    // The template editor opens on the result; nothing is stored until it is saved there.
    m_model.requests.saveAsTemplate(m_job.resultClip());
}

} // namespace ostrel
