/*
 * Runs clip preview loads on a dedicated pool and delivers each result back on the main thread. A
 * result is dropped when the requesting object is gone.
 */
#include "app/kit/thumbnails/PreviewLoading.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace ostrel::PreviewLoading {

namespace {

QThreadPool &pool()
{
    // Created on first use, owned by the application object, and kept apart from the global pool.
    static QThreadPool *threads = [] {
        auto *p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *threads;
}

} // namespace

void load(QObject *context, const Clip &clip, int maxPixels, std::function<void(ClipVisualPreview::Preview)> done)
{
    QPointer<QObject> guard(context);
    pool().start([guard, clip, maxPixels, done = std::move(done)]() mutable {
        ClipVisualPreview::Preview preview = ClipVisualPreview::load(clip, maxPixels);
        // Delivered through the application object, which outlives every view;
        // the guard drops the result of a view that went away.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, preview = std::move(preview), done = std::move(done)]() mutable {
                if (guard)
                    done(std::move(preview));
            },
            Qt::QueuedConnection);
    });
}

void waitForIdle()
{
    pool().waitForDone();
    // Queued results are meta-call events posted to the application object, so sending them here
    // runs every pending callback before this returns.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

} // namespace ostrel::PreviewLoading
