/*
 * Watches, between start() and stop(), for another window coming in front of a home window, in two
 * ways: the workspace's applicationActivated signal and a 100 ms timer that polls the focused
 * application. Both end in tell(), which stops the watch, records the window and emits
 * anotherWindowInFront(), so it tells once per start. Windows of this process and the home windows
 * never count. Without a workspace, start() does nothing.
 */
#include "app/shell/application/FrontChangeWatch.h"

#include "platform/desktop/Workspace.h"

#include <QCoreApplication>

#include <utility>

namespace ostrel {

namespace {

bool isThisApplication(const RunningApplication &application)
{
    return application.pid == QCoreApplication::applicationPid();
}

} // namespace

FrontChangeWatch::FrontChangeWatch(std::shared_ptr<Workspace> workspace, QObject *parent)
    : QObject(parent), m_workspace(std::move(workspace))
{
    // The timer is connected here but runs only between start() and stop().
    m_looks.setInterval(lookIntervalMs);
    connect(&m_looks, &QTimer::timeout, this, &FrontChangeWatch::lookAtFocus);
    if (m_workspace)
        connect(m_workspace.get(), &Workspace::applicationActivated, this, &FrontChangeWatch::applicationActivated);
}

FrontChangeWatch::~FrontChangeWatch() = default;

void FrontChangeWatch::start(const std::optional<RunningApplication> &home)
{
    if (!m_workspace)
        return;
    m_watching = true;
    m_inFront.reset();
    const std::optional<RunningApplication> focused = m_workspace->focusedApplication();
    // A home that is missing or belongs to this application is replaced by the window focused now.
    m_home = home && !isThisApplication(*home) ? home : focused;
    // A second home window is kept only when the focused window belongs to the home's process,
    // known by a pid above zero: with the home at pid 42 in window A and the focus at pid 42 in
    // window B, both A and B count as home.
    m_homeFocus = focused && m_home && focused->pid > 0 && focused->pid == m_home->pid ? focused->window : 0;
    m_looks.start();
    lookNow();
}

bool FrontChangeWatch::isHome(const RunningApplication &application) const
{
    // Home is matched by window, not by process.
    return (m_home && application.window == m_home->window) || (m_homeFocus != 0 && application.window == m_homeFocus);
}

void FrontChangeWatch::stop()
{
    m_watching = false;
    m_looks.stop();
    // inFront() is kept after a stop and is reset only by the next start().
    m_home.reset();
    m_homeFocus = 0;
}

void FrontChangeWatch::applicationActivated(const RunningApplication &application)
{
    // Activations arriving while not watching, including every one after a tell, are ignored.
    if (!m_watching || isThisApplication(application))
        return;
    if (isHome(application))
        return; // back over the window it watches over
    tell(application);
}

void FrontChangeWatch::lookAtFocus() { lookNow(); }

std::optional<RunningApplication> FrontChangeWatch::elsewhere() const
{
    if (!m_watching)
        return std::nullopt;
    // m_watching is set only by start() after it has checked the workspace, so the workspace is
    // not null here.
    std::optional<RunningApplication> focused = m_workspace->focusedApplication();
    if (!focused || isThisApplication(*focused) || isHome(*focused))
        return std::nullopt;
    return focused;
}

bool FrontChangeWatch::lookNow()
{
    const std::optional<RunningApplication> focused = elsewhere();
    if (!focused)
        return false;
    tell(*focused);
    return true;
}

void FrontChangeWatch::tell(const RunningApplication &inFront)
{
    stop();
    m_inFront = inFront;
    Q_EMIT anotherWindowInFront();
}

} // namespace ostrel
