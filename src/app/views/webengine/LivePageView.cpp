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
    : QWidget(parent), view_(new QWebEngineView(this)), page_(new LockedPage(LockedPage::Mode::live, url, this))
{
    setObjectName(QStringLiteral("Ostrel.scrollableWebPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);

    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus: finish(LivePageStatus::ready); break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page that came with an HTTP error status (404, 500…) is shown.
            if (WebLoadOutcome::rendered(info))
                finish(LivePageStatus::ready);
            else if (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain
                     || info.errorCode() != abortedLoad)
                finish(LivePageStatus::failed);
            break;
        case QWebEngineLoadingInfo::LoadStartedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        }
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { finish(LivePageStatus::failed); });
    connect(page_, &LockedPage::mainFrameDownloadRefused, this, [this] { finish(LivePageStatus::failed); });

    page_->load(url);
    timeout_ = scheduler.after(timeLimitMs, [this] {
        if (timedOut_)
            return;
        timedOut_ = true;
        page_->triggerAction(QWebEnginePage::Stop);
        finish(LivePageStatus::failed);
    });
}

LivePageView::~LivePageView()
{
    timeout_.reset();
    page_->disconnect(this);
    page_->triggerAction(QWebEnginePage::Stop);
    // The view goes first (a view left without a page would make a default one).
    delete view_;
    delete page_;
}

void LivePageView::finish(LivePageStatus status)
{
    // The limit covers the first load only.
    timedOut_ = true;
    if (timeout_)
        timeout_->cancel();
    if (status_ == status)
        return;
    status_ = status;
    Q_EMIT statusChanged(status);
}

} // namespace ostrel
