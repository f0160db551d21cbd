#include "app/views/webengine/WebPageSnapshot.h"

#include "app/views/webengine/WebContent.h"
#include "app/views/webengine/WebLoadOutcome.h"
#include "app/views/webpreview/WebPreviewTexts.h"
#include "core/clip/Clip.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <algorithm>

namespace ostrel {

namespace {

constexpr int pageWidth = 1200;
constexpr int pageHeight = 750;
constexpr int pictureWidth = 960;

} // namespace

WebPageSnapshot::WebPageSnapshot(std::shared_ptr<Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}

WebPageSnapshot::~WebPageSnapshot()
{
    ++generation_;
    timeout_.reset();
    attemptsPending_.clear();
    if (page_)
        page_->disconnect(this);
    delete view_;
    delete page_;
}

void WebPageSnapshot::load(const QUrl &url)
{
    cancel();
    if (!Clip::isWebURL(url.toString(QUrl::FullyEncoded)) || !url.userName().isEmpty() || !url.password().isEmpty()) {
        error_ = WebPreviewTexts::snapshotRefused;
        publish();
        return;
    }
    currentURL_ = url;
    if (const auto cached = cache_.constFind(url); cached != cache_.constEnd()) {
        image_ = *cached;
        publish();
        return;
    }
    prepare();
    page_->load(url);
    publish();
}

void WebPageSnapshot::prepare()
{
    loading_ = true;
    page_ = new LockedPage(LockedPage::Mode::snapshot, currentURL_);
    view_ = new QWebEngineView;
    view_->setPage(page_);
    // Rendered like a window, but never on a screen.
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->setAttribute(Qt::WA_ShowWithoutActivating);
    view_->resize(pageWidth, pageHeight);
    view_->show();
    const quint64 id = generation_;
    // The main frame's address changes when its navigation commits (a
    // navigation that fails before it has a page never changes it).
    connect(page_, &QWebEnginePage::urlChanged, this, [this, id](const QUrl &url) {
        if (id == generation_ && !url.isEmpty() && !committed_) {
            committed_ = true;
            scheduleSnapshot(afterCommitMs);
        }
    });
    connect(page_, &QWebEnginePage::loadingChanged, this, [this, id](const QWebEngineLoadingInfo &info) {
        if (id != generation_)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            committed_ = true;
            scheduleSnapshot(afterFinishMs);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // An HTTP error status with its page (404, 500…) is a page shown;
            // only a failure of the network or the engine ends the run.
            if (WebLoadOutcome::rendered(info)) {
                committed_ = true;
                scheduleSnapshot(afterFinishMs);
            } else {
                finish({}, committed_ ? WebPreviewTexts::snapshotFailed : WebPreviewTexts::snapshotFailedBeforePage,
                       id);
            }
            break;
        }
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this, id] { finish({}, WebPreviewTexts::snapshotEnded, id); });
    connect(page_, &LockedPage::mainFrameDownloadRefused, this,
            [this, id] { finish({}, WebPreviewTexts::snapshotFailedBeforePage, id); });
    timeout_ = scheduler_->after(watchdogMs, [this, id] {
        if (id == generation_)
            finish({}, WebPreviewTexts::snapshotTimedOut, id);
    });
}

void WebPageSnapshot::scheduleSnapshot(int delayMs)
{
    const quint64 id = generation_;
    attemptsPending_.push_back(scheduler_->after(delayMs, [this, id] { attempt(id); }));
}

void WebPageSnapshot::attempt(quint64 id)
{
    if (id != generation_ || !loading_ || capturing_ || !view_)
        return;
    capturing_ = true;
    ++attempts_;
    const QImage picture = view_->grab(QRect(0, 0, pageWidth, pageHeight))
                               .toImage()
                               .scaledToWidth(pictureWidth, Qt::SmoothTransformation);
    if (id != generation_)
        return;
    if (!picture.isNull() && hasVisibleContent(picture)) {
        finish(picture, std::nullopt, id);
        return;
    }
    if (attempts_ >= maxAttempts) {
        finish({}, WebPreviewTexts::snapshotBlank, id);
        return;
    }
    capturing_ = false;
    scheduleSnapshot(retryMs);
}

void WebPageSnapshot::finish(const QImage &picture, const std::optional<QString> &failure, quint64 id)
{
    if (id != generation_)
        return;
    const QUrl url = currentURL_;
    // The view goes after this callback returns (the page may be reporting).
    cancel();
    image_ = picture;
    error_ = failure;
    if (!picture.isNull() && url.isValid()) {
        if (!cache_.contains(url))
            cacheOrder_.append(url);
        cache_.insert(url, picture);
        while (cacheOrder_.size() > cacheSize)
            cache_.remove(cacheOrder_.takeFirst());
    }
    publish();
}

void WebPageSnapshot::cancel()
{
    ++generation_;
    // The timers are cancelled now and their handles dropped at the next turn
    // of the event loop (this may run inside one of them).
    if (timeout_)
        attemptsPending_.push_back(std::move(timeout_));
    if (!attemptsPending_.empty()) {
        auto pending = std::make_shared<std::vector<TaskHandle>>(std::move(attemptsPending_));
        attemptsPending_.clear();
        for (TaskHandle &task : *pending) {
            if (task)
                task->cancel();
        }
        QMetaObject::invokeMethod(
            this, [pending] { pending->clear(); }, Qt::QueuedConnection);
    }
    const bool hadRun = view_ || loading_ || image_.isNull() == false || error_.has_value();
    if (page_) {
        page_->disconnect(this);
        page_->triggerAction(QWebEnginePage::Stop);
        view_->hide();
        view_->deleteLater();
        page_->deleteLater();
        view_ = nullptr;
        page_ = nullptr;
    }
    loading_ = false;
    capturing_ = false;
    committed_ = false;
    attempts_ = 0;
    image_ = QImage();
    error_.reset();
    currentURL_.clear();
    if (hadRun)
        Q_EMIT changed();
}

void WebPageSnapshot::clearCache()
{
    cache_.clear();
    cacheOrder_.clear();
}

void WebPageSnapshot::publish() { Q_EMIT changed(); }

bool WebPageSnapshot::hasVisibleContent(const QImage &picture)
{
    if (picture.isNull())
        return false;
    const QImage small = picture.scaled(48, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (small.isNull())
        return false;
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    for (int y = 0; y < small.height(); ++y) {
        const uchar *row = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min<int>(low[c], row[x * 4 + c]);
                high[c] = std::max<int>(high[c], row[x * 4 + c]);
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (high[c] - low[c] > 20)
            return true;
    }
    return false;
}

} // namespace ostrel
