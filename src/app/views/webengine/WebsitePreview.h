#pragma once

#include "app/views/webengine/LivePageView.h"
#include "core/clip/Clip.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace ostrel {

class AppModel;
class Scheduler;

// A web address previewed as its live page: the host and buttons, then the page
// area (the live page only when the link-preview preference, the pin, the
// pointer or the user allow it), and copy and paste in the preview card.
class WebsitePreview : public QWidget {
    Q_OBJECT
public:
    WebsitePreview(AppModel &model, const Clip &clip, bool inlineForm, Scheduler &scheduler,
                   std::function<void(const QUrl &)> openURL, QWidget *parent = nullptr);
    ~WebsitePreview() override;

    // Whether the page may be loaded now.
    bool canLoad() const;
    LivePageStatus status() const { return status_; }
    // The live page on screen, if any.
    LivePageView *livePage() const { return live_; }
    // The address the clip's text parses to (invalid when it does not).
    const QUrl &url() const { return url_; }

private:
    void rebuildPageArea();
    QWidget *emptyState(const QString &title, const QString &description, QWidget *action);
    void setStatus(LivePageStatus status);
    void openInBrowser();

    AppModel &model_;
    Clip clip_;
    bool inline_;
    Scheduler &scheduler_;
    std::function<void(const QUrl &)> openURL_;
    QUrl url_;
    LivePageStatus status_ = LivePageStatus::loading;
    bool requested_ = false;
    QVBoxLayout *areaLayout_ = nullptr;
    QWidget *area_ = nullptr;
    QPointer<LivePageView> live_;
    QWidget *overlay_ = nullptr;
};

} // namespace ostrel
