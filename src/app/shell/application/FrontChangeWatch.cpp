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
    m_looks.setInterval(lookIntervalMs);
    connect(&m_looks, &QTimer::timeout, this, &FrontChangeWatch::lookAtFocus);
    if (m_workspace)
        connect(m_workspace.get(), &Workspace::applicationActivated, this, &FrontChangeWatch::applicationActivated);
}

FrontChangeWatch::~FrontChangeWatch() = default;

void FrontChangeWatch::start()
{
    if (!m_workspace)
        return;
    m_watching = true;
    m_focusAtStart = m_workspace->focusedApplication();
    m_looks.start();
}

void FrontChangeWatch::stop()
{
    m_watching = false;
    m_looks.stop();
    m_focusAtStart.reset();
}

void FrontChangeWatch::applicationActivated(const RunningApplication &application)
{
    if (!m_watching || isThisApplication(application))
        return;
    if (m_focusAtStart && application.window == m_focusAtStart->window)
        return; // back where the focus was
    tell();
}

void FrontChangeWatch::lookAtFocus() { lookNow(); }

bool FrontChangeWatch::lookNow()
{
    if (!m_watching)
        return false;
    const std::optional<RunningApplication> focused = m_workspace->focusedApplication();
    if (!focused || isThisApplication(*focused))
        return false;
    if (m_focusAtStart && focused->window == m_focusAtStart->window)
        return false;
    tell();
    return true;
}

void FrontChangeWatch::tell()
{
    stop();
    Q_EMIT anotherWindowInFront();
}

} // namespace ostrel
