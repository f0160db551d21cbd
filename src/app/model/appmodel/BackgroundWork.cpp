/*
 * Runs a job off the main thread and then its `finished` callback on the main thread, either
 * through a caller-supplied BackgroundRunner or, when that is empty, on a fresh QThread that
 * deletes itself after `finished` runs.
 */
#include "app/model/appmodel/BackgroundWork.h"

#include <QThread>

namespace ostrel {

void runOnNewThread(std::function<void()> work, std::function<void()> finished)
{
    QThread *thread = QThread::create(std::move(work));
    // Queued to the main thread, where the thread object lives.
    QObject::connect(thread, &QThread::finished, thread, [thread, finished = std::move(finished)] {
        finished();
        thread->deleteLater();
    });
    thread->start();
}

void runWith(const BackgroundRunner &runner, std::function<void()> work, std::function<void()> finished)
{
    if (runner)
        runner(std::move(work), std::move(finished));
    else
        runOnNewThread(std::move(work), std::move(finished));
}

} // namespace ostrel
