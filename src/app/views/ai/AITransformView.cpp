/*
 * Builds the AI window's content: a switch row with a label and two exclusive checkable buttons,
 * above a stack that holds the hand-off page and the API page. Both pages are built on the same
 * job and controller. The API button's toggled signal drives setAPIMode, which changes the stack
 * page and sets both buttons to match. The job's changed signal drives refresh, which disables the
 * whole switch row while the job is busy. The hand-off page is added to the stack first and its
 * button is checked first, so it is the page shown at start.
 */
#include "app/views/ai/AITransformView.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/model/ai/AIJob.h"
#include "app/views/ai/AIViewTexts.h"
#include "app/views/ai/APITransformView.h"
#include "app/views/ai/HandoffView.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel {

AITransformView::AITransformView(const AIViewModel &model, AIJob &job, AIController &ai, std::function<void()> settings,
                                 QWidget *parent)
    : QWidget(parent), m_job(job)
{
    // With auto-fill on, the widget paints the Window colour behind both pages before they draw.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    // There are no margins or spacing here, because each row and page pads itself, as the switch
    // row's 24/20 insets show.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The segmented switch: two checkable buttons, one of them checked.
    m_modes = new QWidget(this);
    auto *modes = new QHBoxLayout(m_modes);
    modes->setContentsMargins(24, 20, 24, 0);
    modes->setSpacing(0);
    auto *label = new QLabel(AIViewTexts::modeLabel, m_modes);
    m_handoffButton = new QPushButton(AIViewTexts::handoffMode, m_modes);
    m_handoffButton->setObjectName(QStringLiteral("Ostrel.aiModeHandoff"));
    m_apiButton = new QPushButton(AIViewTexts::apiMode, m_modes);
    m_apiButton->setObjectName(QStringLiteral("Ostrel.aiModeAPI"));
    auto *group = new QButtonGroup(m_modes);
    // Exclusive, so checking one button unchecks the other; setAPIMode still sets both buttons
    // itself when it is called from code.
    group->setExclusive(true);
    // The chosen segment in the accent colour, as a segmented control shows it.
    for (QAbstractButton *button : {m_handoffButton, m_apiButton}) {
        ControlStyles::segmentButton(button);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
    }
    // This runs before the toggled connection is made and checks only the hand-off button, so no
    // setAPIMode call results.
    m_handoffButton->setChecked(true);
    modes->addWidget(label);
    modes->addSpacing(12);
    // A stretch of 1 on each button splits the width left after the label equally between the two
    // segments.
    modes->addWidget(m_handoffButton, 1);
    modes->addWidget(m_apiButton, 1);
    column->addWidget(m_modes);

    m_stack = new QStackedWidget(this);
    m_handoff = new HandoffView(model, job, ai, m_stack);
    // Only the API page uses the settings callback, so it is moved into that page.
    m_api = new APITransformView(model, job, ai, std::move(settings), m_stack);
    m_stack->addWidget(m_handoff);
    m_stack->addWidget(m_api);
    column->addWidget(m_stack, 1);

    // One connection is enough: in an exclusive group every switch toggles the API button, and its
    // checked state is the mode wanted.
    connect(m_apiButton, &QAbstractButton::toggled, this, &AITransformView::setAPIMode);
    connect(&m_job, &AIJob::changed, this, &AITransformView::refresh);
    // Sets the starting enabled state, in case the job is already busy when the view is built.
    refresh();
}

// The stack's current page is the only record of the mode; the buttons are kept in step with it.
bool AITransformView::apiMode() const { return m_stack->currentWidget() == m_api; }

void AITransformView::setAPIMode(bool api)
{
    // While a request runs the mode cannot change, though asking for the mode already shown still
    // sets the buttons. For example, if the job is busy on the hand-off page, setAPIMode(true)
    // returns and the stack stays put.
    if (m_job.busy() && api != apiMode())
        return;
    // When called from code, checking the API button emits toggled, which re-enters this method
    // once. The nested call stops there, because setting a button to the state it already has
    // emits nothing.
    m_apiButton->setChecked(api);
    m_handoffButton->setChecked(!api);
    m_stack->setCurrentWidget(api ? static_cast<QWidget *>(m_api) : m_handoff);
}

// Disabling the container disables the label and both buttons at once.
void AITransformView::refresh() { m_modes->setEnabled(!m_job.busy()); }

} // namespace ostrel
