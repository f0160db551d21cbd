/*
 * Shows one toast at a time. show builds a ToastPanel, places it with placement, announces it to
 * accessibility tools and asks the scheduler to hide it after delayMs. A new show, dismiss or
 * destruction first drops the pending dismissal, then hides and deletes the panel through
 * hideCurrent.
 */
#include "app/kit/feedback/FeedbackController.h"

#include "app/kit/feedback/ToastPanel.h"
#include "platform/scheduler/QtScheduler.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace ostrel {

FeedbackController::FeedbackController(std::shared_ptr<Scheduler> scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler ? std::move(scheduler) : std::make_shared<QtScheduler>())
{
    m_pointer = [] { return QCursor::pos(); };
}

FeedbackController::~FeedbackController()
{
    // Dropped first so that the pending callback, which captures this, cannot run once the
    // controller is gone: the header's rule is that dropping the task cancels it.
    m_dismissal.reset();
    hideCurrent();
}

QPoint FeedbackController::placement(const QList<ScreenArea> &screens, std::optional<QRect> primaryAvailable,
                                     QPoint pointer, int height)
{
    QRect area;
    bool found = false;
    for (const ScreenArea &screen : screens) {
        if (screen.frame.contains(pointer)) {
            area = screen.available;
            found = true;
            break;
        }
    }
    // When no screen holds the pointer, the primary screen's area is used; with neither, the area
    // stays empty and the point is worked out from 0,0.
    if (!found && primaryAvailable)
        area = *primaryAvailable;
    // Integer centre of the usable area (QRect::center rounds towards the top-left).
    const int midX = area.x() + area.width() / 2;
    const int bottom = area.y() + area.height();
    // Example: an available area at 0,0 of 1920×1040 and a height of 80 give (805, 880).
    return {midX - panelWidth / 2, bottom - bottomMargin - height};
}

void FeedbackController::dismiss()
{
    m_dismissal.reset();
    hideCurrent();
}

void FeedbackController::hideCurrent()
{
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    // Cleared at once because deleteLater deletes only later, so panel() reports no toast right
    // away.
    m_panel = nullptr;
}

void FeedbackController::show(const QString &text, bool success)
{
    m_dismissal.reset(); // the older toast's dismissal
    hideCurrent();

    auto *panel = new ToastPanel(text, success);
    QList<ScreenArea> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas.append({screen->geometry(), screen->availableGeometry()});
    std::optional<QRect> primary;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        primary = screen->availableGeometry();
    panel->move(placement(areas, primary, m_pointer ? m_pointer() : QPoint(), panel->height()));
    panel->show();
    panel->raise();

    QAccessibleEvent announcement(panel, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);

    m_panel = panel;
    m_dismissal = m_scheduler->after(delayMs(text, success), [this] { hideCurrent(); });
}

int FeedbackController::delayMs(const QString &text, bool success)
{
    const qint64 reading = qint64(text.size()) * readingMsPerCharacter;
    // Example: 30 characters stay 2100 ms either way, 10 failing characters get 2800, and 500
    // characters are capped at 12000.
    return int(std::max<qint64>(success ? successDelayMs : failureDelayMs, std::min<qint64>(reading, longestDelayMs)));
}

} // namespace ostrel
