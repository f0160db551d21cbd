/*
 * Takes a picture of a web page's first screenful by loading it into a hidden snapshot-mode
 * LockedPage and grabbing the view after the page commits or finishes. load() and loadHTML() both
 * begin with cancel(); prepare() then builds the page and view and wires the page's signals, and
 * scheduleSnapshot() queues attempt() calls that grab, test for blankness and either retry or call
 * finish(). Each callback captures the m_generation value of its run, and cancel() increments it,
 * so callbacks of an older run return without effect. finish() keeps successful pictures in a
 * small cache and reports every state change through changed().
 */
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

// The view is laid out and grabbed at 1200 × 750, and the grab is scaled to 960 wide, so a full
// grab becomes 960 × 600.
constexpr int pageWidth = 1200;
constexpr int pageHeight = 750;
constexpr int pictureWidth = 960;

} // namespace

WebPageSnapshot::WebPageSnapshot(std::shared_ptr<Scheduler> scheduler) : m_scheduler(std::move(scheduler)) {}

WebPageSnapshot::~WebPageSnapshot()
{
    // A newer generation turns any callback that still fires into a stale one, and disconnecting
    // the page first keeps its destruction from reaching this object's lambdas.
    ++m_generation;
    m_timeout.reset();
    m_attemptsPending.clear();
    if (m_page)
        m_page->disconnect(this);
    delete m_view;
    delete m_page;
}

void WebPageSnapshot::load(const QUrl &url)
{
    cancel();
    // Addresses that Clip::isWebURL rejects, or that carry a user name or password, get the
    // refusal text and no page is created.
    if (!Clip::isWebURL(url.toString(QUrl::FullyEncoded)) || !url.userName().isEmpty() || !url.password().isEmpty()) {
        m_error = WebPreviewTexts::snapshotRefused;
        publish();
        return;
    }
    // Set before the cache lookup because prepare() passes it to the LockedPage as its origin, and
    // finish() uses it as the cache key.
    m_currentURL = url;
    if (const auto cached = m_cache.constFind(url); cached != m_cache.constEnd()) {
        m_image = *cached;
        publish();
        return;
    }
    prepare();
    // Published after the load starts, so listeners see loading() as true.
    m_page->load(url);
    publish();
}

void WebPageSnapshot::loadHTML(const QString &html)
{
    cancel();
    // cancel() has cleared m_currentURL, so the page gets an empty origin and finish() never
    // caches this picture because the address is not valid.
    prepare();
    // No base address: the page is its own opaque origin and reaches nothing.
    m_page->acceptMarkup();
    m_page->setHtml(html);
    publish();
}

void WebPageSnapshot::prepare()
{
    m_loading = true;
    m_page = new LockedPage(LockedPage::Mode::snapshot, m_currentURL);
    m_view = new QWebEngineView;
    m_view->setPage(m_page);
    // Rendered like a window, but never on a screen.
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->setAttribute(Qt::WA_ShowWithoutActivating);
    m_view->resize(pageWidth, pageHeight);
    m_view->show();
    // Every connection and timer below compares this id with m_generation, so signals of a
    // cancelled run are ignored.
    const quint64 id = m_generation;
    // The main frame's address changes when its navigation commits (a
    // navigation that fails before it has a page never changes it).
    connect(m_page, &QWebEnginePage::urlChanged, this, [this, id](const QUrl &url) {
        // Only the first non-empty address change schedules a picture, 4 s later; m_committed
        // keeps later redirects from scheduling more.
        if (id == m_generation && !url.isEmpty() && !m_committed) {
            m_committed = true;
            scheduleSnapshot(afterCommitMs);
        }
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this, id](const QWebEngineLoadingInfo &info) {
        if (id != m_generation)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_committed = true;
            // A finished load schedules its own picture 900 ms later, beside any picture already
            // scheduled by the commit.
            scheduleSnapshot(afterFinishMs);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // An HTTP error status with its page (404, 500…) is a page shown;
            // only a failure of the network or the engine ends the run.
            if (WebLoadOutcome::rendered(info)) {
                m_committed = true;
                scheduleSnapshot(afterFinishMs);
            } else {
                // m_committed chooses between failing after a page appeared and failing before
                // one.
                finish({}, m_committed ? WebPreviewTexts::snapshotFailed : WebPreviewTexts::snapshotFailedBeforePage,
                       id);
            }
            break;
        }
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this, id] { finish({}, WebPreviewTexts::snapshotEnded, id); });
    connect(m_page, &LockedPage::mainFrameDownloadRefused, this,
            [this, id] { finish({}, WebPreviewTexts::snapshotFailedBeforePage, id); });
    // The 18 s watchdog bounds the whole run, however many pictures are still due.
    m_timeout = m_scheduler->after(watchdogMs, [this, id] {
        if (id == m_generation)
            finish({}, WebPreviewTexts::snapshotTimedOut, id);
    });
}

void WebPageSnapshot::scheduleSnapshot(int delayMs)
{
    const quint64 id = m_generation;
    m_attemptsPending.push_back(m_scheduler->after(delayMs, [this, id] { attempt(id); }));
}

void WebPageSnapshot::attempt(quint64 id)
{
    // Skipped for a stale run, a finished run, a grab already in progress or a run without a view.
    if (id != m_generation || !m_loading || m_capturing || !m_view)
        return;
    m_capturing = true;
    ++m_attempts;
    const QImage picture = m_view->grab(QRect(0, 0, pageWidth, pageHeight))
                               .toImage()
                               .scaledToWidth(pictureWidth, Qt::SmoothTransformation);
    // Checked again after the grab: a picture of a run cancelled in the meantime is dropped.
    if (id != m_generation)
        return;
    if (!picture.isNull() && hasVisibleContent(picture)) {
        finish(picture, std::nullopt, id);
        return;
    }
    // Blank pictures are retried 2 s apart; the fifth blank picture ends the run with the blank
    // text.
    if (m_attempts >= maxAttempts) {
        finish({}, WebPreviewTexts::snapshotBlank, id);
        return;
    }
    m_capturing = false;
    scheduleSnapshot(retryMs);
}

void WebPageSnapshot::finish(const QImage &picture, const std::optional<QString> &failure, quint64 id)
{
    if (id != m_generation)
        return;
    // Copied because cancel() clears m_currentURL.
    const QUrl url = m_currentURL;
    // The view goes after this callback returns (the page may be reporting).
    cancel();
    m_image = picture;
    m_error = failure;
    // An address already cached keeps its place in m_cacheOrder, so eviction follows first
    // insertion: with cacheSize 8, the ninth new address removes the first.
    if (!picture.isNull() && url.isValid()) {
        if (!m_cache.contains(url))
            m_cacheOrder.append(url);
        m_cache.insert(url, picture);
        while (m_cacheOrder.size() > cacheSize)
            m_cache.remove(m_cacheOrder.takeFirst());
    }
    publish();
}

void WebPageSnapshot::cancel()
{
    ++m_generation;
    // The timers are cancelled now and their handles dropped at the next turn
    // of the event loop (this may run inside one of them).
    if (m_timeout)
        m_attemptsPending.push_back(std::move(m_timeout));
    if (!m_attemptsPending.empty()) {
        // The handles move into a shared list that is cancelled now and cleared by a queued call,
        // so a timer running this code is not destroyed under itself.
        auto pending = std::make_shared<std::vector<TaskHandle>>(std::move(m_attemptsPending));
        m_attemptsPending.clear();
        for (TaskHandle &task : *pending) {
            if (task)
                task->cancel();
        }
        QMetaObject::invokeMethod(
            this, [pending] { pending->clear(); }, Qt::QueuedConnection);
    }
    // Evaluated before the reset below; cancelling when nothing ran and nothing is shown emits no
    // changed().
    const bool hadRun = m_view || m_loading || m_image.isNull() == false || m_error.has_value();
    if (m_page) {
        m_page->disconnect(this);
        // The load is stopped and the view hidden at once, while deletion waits for the event loop
        // because the page may be the one emitting the current signal.
        m_page->triggerAction(QWebEnginePage::Stop);
        m_view->hide();
        m_view->deleteLater();
        m_page->deleteLater();
        m_view = nullptr;
        m_page = nullptr;
    }
    m_loading = false;
    m_capturing = false;
    m_committed = false;
    m_attempts = 0;
    m_image = QImage();
    m_error.reset();
    m_currentURL.clear();
    if (hadRun)
        Q_EMIT changed();
}

void WebPageSnapshot::clearCache()
{
    m_cache.clear();
    m_cacheOrder.clear();
}

void WebPageSnapshot::publish() { Q_EMIT changed(); }

bool WebPageSnapshot::hasVisibleContent(const QImage &picture)
{
    if (picture.isNull())
        return false;
    // Premultiplied RGBA stores R, G, B, A per pixel, so offsets x*4 + 0..2 read the colour
    // channels and skip alpha; transparent pixels read as black.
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
        // An all-white picture has low and high both 255 in every channel, a span of 0, so it is
        // blank; one black pixel on white spans 255 and counts as content.
        if (high[c] - low[c] > 20)
            return true;
    }
    return false;
}

} // namespace ostrel
