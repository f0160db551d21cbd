/*
 * Turns activation reports into the model's previous application, the target a paste goes to.
 * applicationActivated writes the target at once, or only keeps the report while a hold is on. The
 * hold runs from hold() to release(), and release() then writes either the kept report or a fresh
 * reading of the front. A paste that begins during the hold tells release() to leave the target as
 * the held one. ignoringEnded() reads the front afresh.
 */
#include "app/shell/application/PasteTargetFollower.h"

#include "app/model/appmodel/AppModel.h"
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>

#include <utility>

namespace ostrel {

PasteTargetFollower::PasteTargetFollower(AppModel &model, std::shared_ptr<Workspace> workspace,
                                         std::function<bool()> ignoring, QObject *parent)
    : QObject(parent), m_model(model), m_workspace(std::move(workspace)), m_ignoring(std::move(ignoring))
{}

PasteTargetFollower::~PasteTargetFollower() = default;

void PasteTargetFollower::applicationActivated(const RunningApplication &application)
{
    // Windows of this process never become the target, and reports made while ignoring are
    // dropped, not kept.
    if (application.pid == QCoreApplication::applicationPid() || ignoring())
        return;
    if (m_held)
        m_kept = application;
    else
        m_model.setPreviousApplication(application);
}

void PasteTargetFollower::hold()
{
    m_held = true;
    m_pastedWhileHeld = false;
    m_kept.reset();
}

void PasteTargetFollower::release()
{
    if (!m_held)
        return;
    m_held = false;
    // The kept report is cleared before the early returns below, so a dropped report cannot be
    // written by a later release.
    const std::optional<RunningApplication> kept = std::exchange(m_kept, std::nullopt);
    // Clearing the paste flag here means a paste in one hold has no effect on the next one.
    if (std::exchange(m_pastedWhileHeld, false) || ignoring())
        return;
    if (kept) {
        m_model.setPreviousApplication(*kept);
        return;
    }
    // No activation was reported meanwhile: the front as it is now.
    takeFront();
}

void PasteTargetFollower::pasteBegins()
{
    if (m_held)
        m_pastedWhileHeld = true;
}

void PasteTargetFollower::ignoringEnded()
{
    if (m_held || ignoring())
        return;
    takeFront();
}

void PasteTargetFollower::takeFront()
{
    // With no workspace there is no front to read, so the target stays as it was.
    const std::optional<RunningApplication> front = m_workspace ? m_workspace->frontmostApplication() : std::nullopt;
    if (front && front->pid != QCoreApplication::applicationPid())
        m_model.setPreviousApplication(front);
}

} // namespace ostrel
