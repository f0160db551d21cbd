/*
 * Hosts one QWebEngineView over a live-mode LockedPage, loads the address once, and reduces the
 * page's loading reports, renderer crashes, refused downloads and a scheduler timeout to one
 * status through finish. finish disarms the timeout on the first outcome and emits statusChanged
 * only when the status really changes. The destructor cuts the page's connections, stops it and
 * deletes the view before the page.
 */
#include "app/views/webengine/LivePageView.h"

#include "app/views/webengine/WebContent.h"
#include "app/views/webengine/WebLoadOutcome.h"

#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace ostrel {

namespace {

// Chromium's "the load was aborted" (a refused or replaced navigation).
constexpr int abortedLoad = -3;

} // namespace

LivePageView::LivePageView(const QUrl &url, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_page(new LockedPage(LockedPage::Mode::live, url, this))
{
    setObjectName(QStringLiteral("Ostrel.scrollableWebPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus: finish(LivePageStatus::ready); break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page that came with an HTTP error status (404, 500…) is shown.
            if (WebLoadOutcome::rendered(info))
                finish(LivePageStatus::ready);
            else if (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain
                     || info.errorCode() != abortedLoad)
                finish(LivePageStatus::failed);
            // Falling through both branches means an abort (-3) outside the internal domain, such
            // as a replaced navigation: the status stays as it is and the timeout keeps running.
            break;
        // Starts and stops settle nothing; a load that never ends is caught by the timeout.
        case QWebEngineLoadingInfo::LoadStartedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        }
    });
    // A crashed renderer fails the page at any time, even after it was ready.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] { finish(LivePageStatus::failed); });
    connect(m_page, &LockedPage::mainFrameDownloadRefused, this, [this] { finish(LivePageStatus::failed); });

    m_page->load(url);
    m_timeout = scheduler.after(timeLimitMs, [this] {
        // finish sets m_timedOut, so this callback does nothing once an outcome was reported, even
        // if it still fires.
        if (m_timedOut)
            return;
        m_timedOut = true;
        // The engine's load is halted before the failure is reported.
        m_page->triggerAction(QWebEnginePage::Stop);
        finish(LivePageStatus::failed);
    });
}

LivePageView::~LivePageView()
{
    // The timeout is released and the page's signals to this widget are cut before Stop, so a
    // loading report raised by stopping does not reach finish during destruction.
    m_timeout.reset();
    m_page->disconnect(this);
    m_page->triggerAction(QWebEnginePage::Stop);
    // The view goes first (a view left without a page would make a default one).
    delete m_view;
    delete m_page;
}

// Any outcome ends the time limit. Repeats are ignored: ready then a crash emits ready, then
// failed, each once.
void LivePageView::finish(LivePageStatus status)
{
    // The limit covers the first load only.
    m_timedOut = true;
    if (m_timeout)
        m_timeout->cancel();
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

} // namespace ostrel
