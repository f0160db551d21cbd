/*
 * Fills the web slots of the global WebPreviewParts with factories for the SVG page, the live page
 * and the link preview. prepareWebPreviews() sets the shared-OpenGL-contexts attribute and
 * registers the URL scheme. installWebPreviewParts() captures the scheduler, the URL opener and
 * the artwork fetch in lambdas that live as long as the slots.
 */
#include "app/views/webpreview/WebPreviewInstall.h"

#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webpreview/SVGPageView.h"
#include "app/views/webpreview/WebContent.h"
#include "app/views/webpreview/WebsitePreview.h"
#include "platform/scheduler/Scheduler.h"

#include <QCoreApplication>

namespace ostrel {

void prepareWebPreviews()
{
    // Qt takes this attribute only when it is set before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebContent::registerScheme();
}

void installWebPreviewParts(std::shared_ptr<Scheduler> scheduler, std::function<void(const QUrl &)> openURL,
                            ArtworkFetch artwork)
{
    // Only these three slots are replaced; the others keep what they held.
    WebPreviewParts &parts = WebPreviewParts::current();
    parts.svgPage = [](const SVGPreview &svg, QWidget *parent) -> QWidget * {
        auto *page = new SVGPageView(parent);
        page->setDocument(svg);
        return page;
    };
    parts.websitePreview
        = [scheduler, openURL](AppModel &model, const Clip &clip, bool inlineForm, QWidget *parent) -> QWidget * {
        // The scheduler is dereferenced on every call, so it must not be null.
        return new WebsitePreview(model, clip, inlineForm, *scheduler, openURL, parent);
    };
    parts.linkPreview = [artwork, openURL](AppModel &model, const Clip &clip, QWidget *parent) -> QWidget * {
        return new WebLinkPreview(model, clip, artwork, openURL, parent);
    };
}

} // namespace ostrel
