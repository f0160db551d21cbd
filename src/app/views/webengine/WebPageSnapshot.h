#pragma once

#include "app/model/appmodel/NeighbourServices.h"
#include "platform/scheduler/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <memory>

class QWebEngineView;

namespace ostrel {

class LockedPage;

// The picture of a web page's first screenful: the page is loaded in a hidden
// 1200 × 750 view in a locked-down store of its own (no cookies or data of the
// user, nothing kept after the run), pictured once it has rendered, retried
// while the picture is blank (five pictures at most) and bounded to 18 s. The pictures of the last 8 addresses
// are kept in memory. The engine starts with the first run.
class WebPageSnapshot final : public PageSnapshotter {
    Q_OBJECT
public:
    static constexpr int watchdogMs = 18'000;
    static constexpr int afterCommitMs = 4'000;
    static constexpr int afterFinishMs = 900;
    static constexpr int retryMs = 2'000;
    static constexpr int maxAttempts = 5;
    static constexpr int cacheSize = 8;

    explicit WebPageSnapshot(std::shared_ptr<Scheduler> scheduler);
    ~WebPageSnapshot() override;

    void load(const QUrl &url) override;
    void loadHTML(const QString &html) override;
    void cancel() override;
    void clearCache() override;
    QImage image() const override { return m_image; }
    bool loading() const override { return m_loading; }
    std::optional<QString> error() const override { return m_error; }

    // The blank test: over a 48 × 30 reduction, some colour channel spans more
    // than 20 levels.
    static bool hasVisibleContent(const QImage &picture);

    // For tests: the hidden view of the current run, the pictures taken in it,
    // and the cached addresses in their order.
    QWebEngineView *webView() const { return m_view; }
    int attempts() const { return m_attempts; }
    const QList<QUrl> &cacheOrder() const { return m_cacheOrder; }

private:
    void prepare();
    void scheduleSnapshot(int delayMs);
    void attempt(quint64 id);
    void finish(const QImage &picture, const std::optional<QString> &failure, quint64 id);
    void publish();

    std::shared_ptr<Scheduler> m_scheduler;
    QImage m_image;
    bool m_loading = false;
    std::optional<QString> m_error;
    QWebEngineView *m_view = nullptr;
    LockedPage *m_page = nullptr;
    TaskHandle m_timeout;
    std::vector<TaskHandle> m_attemptsPending;
    quint64 m_generation = 0;
    bool m_capturing = false;
    bool m_committed = false;
    int m_attempts = 0;
    QUrl m_currentURL;
    QHash<QUrl, QImage> m_cache;
    QList<QUrl> m_cacheOrder;
};

} // namespace ostrel
