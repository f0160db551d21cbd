#pragma once

#include "platform/scheduler/Scheduler.h"

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace ostrel {

class LockedPage;

enum class LivePageStatus { loading, ready, failed };

// One live web page: loads the address once, in the locked-down profile, and
// reports its state. A load that has not finished within 20 s is stopped and
// fails; later navigations of a ready page are not timed. Link clicks, form
// submissions, new windows and downloads are refused.
class LivePageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int timeLimitMs = 20'000;

    LivePageView(const QUrl &url, Scheduler &scheduler, QWidget *parent = nullptr);
    ~LivePageView() override;

    LivePageStatus status() const { return m_status; }
    QWebEngineView *webView() const { return m_view; }
    LockedPage *page() const { return m_page; }

Q_SIGNALS:
    void statusChanged(LivePageStatus status);

private:
    void finish(LivePageStatus status);

    QWebEngineView *m_view;
    LockedPage *m_page;
    LivePageStatus m_status = LivePageStatus::loading;
    TaskHandle m_timeout;
    bool m_timedOut = false; // the limit ran out or no longer applies
};

} // namespace ostrel
