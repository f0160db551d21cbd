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
    void cancel() override;
    void clearCache() override;
    QImage image() const override { return image_; }
    bool loading() const override { return loading_; }
    std::optional<QString> error() const override { return error_; }

    // The blank test: over a 48 × 30 reduction, some colour channel spans more
    // than 20 levels.
    static bool hasVisibleContent(const QImage &picture);

    // For tests: the hidden view of the current run, the pictures taken in it,
    // and the cached addresses in their order.
    QWebEngineView *webView() const { return view_; }
    int attempts() const { return attempts_; }
    const QList<QUrl> &cacheOrder() const { return cacheOrder_; }

private:
    void prepare();
    void scheduleSnapshot(int delayMs);
    void attempt(quint64 id);
    void finish(const QImage &picture, const std::optional<QString> &failure, quint64 id);
    void publish();

    std::shared_ptr<Scheduler> scheduler_;
    QImage image_;
    bool loading_ = false;
    std::optional<QString> error_;
    QWebEngineView *view_ = nullptr;
    LockedPage *page_ = nullptr;
    TaskHandle timeout_;
    std::vector<TaskHandle> attemptsPending_;
    quint64 generation_ = 0;
    bool capturing_ = false;
    bool committed_ = false;
    int attempts_ = 0;
    QUrl currentURL_;
    QHash<QUrl, QImage> cache_;
    QList<QUrl> cacheOrder_;
};

} // namespace ostrel
