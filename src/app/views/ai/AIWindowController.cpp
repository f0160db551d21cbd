/*
 * Opens an AI window for one clip. It makes the job that the view and both pages hold by
 * reference, wraps the view in a host window sized from the class constants, and filters the
 * window's events so that a Close cancels the job. The destructor destroys the window, and so the
 * view, before the job.
 */
#include "app/views/ai/AIWindowController.h"

#include "app/kit/windows/WindowHost.h"
#include "app/model/ai/AIJob.h"
#include "app/views/ai/AITransformView.h"
#include "app/views/ai/AIViewTexts.h"

#include <QEvent>
#include <QWidget>

namespace ostrel {

AIWindowController::AIWindowController(const AIViewModel &model, const Clip &clip, std::function<void()> settings,
                                       Theme *theme, QObject *parent)
    : QObject(parent), m_job(std::make_unique<AIJob>(clip, model.ai))
{
    m_view = new AITransformView(model, *m_job, model.ai, std::move(settings));
    m_window.reset(WindowHost::hostWindow(theme, AIViewTexts::windowTitle, size, m_view, minimumSize));
    m_window->installEventFilter(this);
}

AIWindowController::~AIWindowController()
{
    // The filter is removed first, so that no event from the window's teardown reaches a
    // controller that is being destroyed.
    if (m_window)
        m_window->removeEventFilter(this);
    // The views go before the job they show.
    m_window.reset();
}

bool AIWindowController::isOpen() const { return m_window && m_window->isVisible(); }

bool AIWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The event is still passed on, so the close goes ahead after the cancel.
    if (watched == m_window.get() && event->type() == QEvent::Close)
        m_job->cancel();
    return QObject::eventFilter(watched, event);
}

} // namespace ostrel
