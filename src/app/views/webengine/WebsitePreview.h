#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/views/webengine/LivePageView.h"
#include "core/clip/Clip.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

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
    // `services`: the live page's timers and the URL opener of "open in the browser".
    WebsitePreview(AppModel &model, const Clip &clip, bool inlineForm, ViewServices services,
                   QWidget *parent = nullptr);
    ~WebsitePreview() override;

    // Whether the page may be loaded now.
    bool canLoad() const;
    LivePageStatus status() const { return m_status; }
    // The live page on screen, if any.
    LivePageView *livePage() const { return m_live; }
    // The address the clip's text parses to (invalid when it does not).
    const QUrl &url() const { return m_url; }

private:
    void rebuildPageArea();
    QWidget *emptyState(const QString &title, const QString &description, QWidget *action);
    void setStatus(LivePageStatus status);
    void openInBrowser();

    AppModel &m_model;
    Clip m_clip;
    bool m_inline;
    ViewServices m_services;
    std::shared_ptr<Scheduler> m_scheduler;
    QUrl m_url;
    LivePageStatus m_status = LivePageStatus::loading;
    bool m_requested = false;
    QVBoxLayout *m_areaLayout = nullptr;
    QWidget *m_area = nullptr;
    QPointer<LivePageView> m_live;
    QWidget *m_overlay = nullptr;
};

} // namespace ostrel
