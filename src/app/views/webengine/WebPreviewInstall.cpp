#include "app/views/webengine/WebPreviewInstall.h"

#include "app/views/webengine/SVGPageView.h"
#include "app/views/webengine/WebContent.h"
#include "app/views/webengine/WebPageSnapshot.h"
#include "app/views/webengine/WebsitePreview.h"
#include "platform/scheduler/Scheduler.h"

#include <QCoreApplication>

namespace ostrel {

void prepareWebPreviews()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebContent::registerScheme();
}

WebPreviewEngine makeWebPreviewEngine(const WebPreviewHost &host)
{
    WebPreviewEngine engine;
    engine.parts.svgPage = [](const SVGPreview &svg, QWidget *parent) -> QWidget * {
        auto *page = new SVGPageView(parent);
        page->setDocument(svg);
        return page;
    };
    engine.parts.websitePreview
        = [scheduler = host.scheduler, openURL = host.openURL](AppModel &model, const Clip &clip, bool inlineForm,
                                                               QWidget *parent) -> QWidget * {
        return new WebsitePreview(model, clip, inlineForm, *scheduler, openURL, parent);
    };
    engine.parts.linkPreview = [artwork = host.artwork, openURL = host.openURL](AppModel &model, const Clip &clip,
                                                                                QWidget *parent) -> QWidget * {
        return new WebLinkPreview(model, clip, artwork, openURL, parent);
    };
    engine.makePageSnapshotter = [scheduler = host.scheduler]() -> std::unique_ptr<PageSnapshotter> {
        return std::make_unique<WebPageSnapshot>(scheduler);
    };
    return engine;
}

void installWebPreviewParts(std::shared_ptr<Scheduler> scheduler, std::function<void(const QUrl &)> openURL,
                            ArtworkFetch artwork)
{
    WebPreviewParts::current()
        = makeWebPreviewEngine({.scheduler = std::move(scheduler), .openURL = std::move(openURL), .artwork = artwork})
              .parts;
}

} // namespace ostrel
