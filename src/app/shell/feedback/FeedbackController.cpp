/*
 * Shows one toast panel at a time at the bottom centre of the usable area of the screen under the
 * pointer, announces it to assistive technology as an alert, and hides it after a delay that
 * depends on success. The scheduler and the pointer source are functions set in the constructor.
 * Each show() bumps a generation counter, so only the newest toast's timer hides anything.
 */
#include "app/shell/feedback/FeedbackController.h"

#include "app/shell/feedback/ToastPanel.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace ostrel {

FeedbackController::FeedbackController(QObject *parent)
    : QObject(parent)
{
    // The timer's context object is this, so a pending callback is dropped if the controller is
    // destroyed first.
    m_scheduler = [this](int delayMs, std::function<void()> callback) {
        QTimer::singleShot(delayMs, this, std::move(callback));
    };
    m_pointer = [] { return QCursor::pos(); };
}

FeedbackController::~FeedbackController()
{
    hideCurrent();
}

// Falls back to the primary screen's area when no frame holds the pointer, and to an empty
// rectangle at the origin when there is no primary screen either. Example: an area at 0,0 of
// 1920×1040 gives x = 960 − panelWidth/2 and y = 1040 − bottomMargin − panelHeight.
QPoint FeedbackController::placement(const QList<ScreenArea> &screens, std::optional<QRect> primaryAvailable,
                                     QPoint pointer)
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
    if (!found && primaryAvailable)
        area = *primaryAvailable;
    // Integer centre of the usable area (QRect::center rounds towards the top-left).
    const int midX = area.x() + area.width() / 2;
    const int bottom = area.y() + area.height();
    return {midX - panelWidth / 2, bottom - bottomMargin - panelHeight};
}

void FeedbackController::hideCurrent()
{
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    // Cleared even when there was no panel, so repeated calls and the destructor do nothing more.
    m_panel = nullptr;
}

void FeedbackController::show(const QString &text, bool success)
{
    ++m_generation; // a pending dismissal of an older toast now does nothing
    hideCurrent();

    auto *panel = new ToastPanel(text, success);
    QList<ScreenArea> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas.append({screen->geometry(), screen->availableGeometry()});
    std::optional<QRect> primary;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        primary = screen->availableGeometry();
    // Without a pointer source, the point (0,0) decides which screen is used.
    panel->move(placement(areas, primary, m_pointer ? m_pointer() : QPoint()));
    panel->show();
    panel->raise();

    QAccessibleEvent announcement(panel, QAccessible::Alert);
    QAccessible::updateAccessibility(&announcement);

    m_panel = panel;
    const quint64 generation = m_generation;
    QPointer<FeedbackController> self(this);
    m_scheduler(success ? successDelayMs : failureDelayMs, [self, generation] {
        if (!self || self->m_generation != generation)
            return;
        self->hideCurrent();
    });
}

} // namespace ostrel
