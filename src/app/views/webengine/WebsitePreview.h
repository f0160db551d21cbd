#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/views/webengine/LivePageView.h"
#include "app/views/webpreview/WebsiteFrame.h"
#include "core/clip/Clip.h"

#include <QPointer>

#include <memory>

namespace ostrel {

class Scheduler;

// A web address previewed as its live page: the card of WebsiteFrame whose
// page area holds the live page only when the link-preview preference, the
// pin, the pointer or the user allow it.
class WebsitePreview : public WebsiteFrame {
    Q_OBJECT
public:
    // `services`: the live page's timers and the URL opener of "open in the browser".
    WebsitePreview(PreviewModel model, const Clip &clip, bool inlineForm, ViewServices services,
                   QWidget *parent = nullptr);
    ~WebsitePreview() override;

    // Whether the page may be loaded now.
    bool canLoad() const;
    LivePageStatus status() const { return m_status; }
    // The live page on screen, if any.
    LivePageView *livePage() const { return m_live; }

private:
    void rebuildPageArea();
    void setStatus(LivePageStatus status);

    std::shared_ptr<Scheduler> m_scheduler;
    LivePageStatus m_status = LivePageStatus::loading;
    bool m_requested = false;
    QPointer<LivePageView> m_live;
    QWidget *m_overlay = nullptr;
};

} // namespace ostrel
