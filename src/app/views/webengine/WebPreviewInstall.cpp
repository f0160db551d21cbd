/*
 * Connects the web-preview module's hooks to the web engine. prepareWebPreviews() sets what must
 * precede the application object, and makeWebPreviewEngine() fills a WebPreviewEngine with lambdas
 * that build the SVG, website and link widgets and that inspect or drive a web view. The
 * inspecting lambdas find their view by a depth-first search of the widget tree they are given, so
 * they work on any preview root. The snapshotter factory hands the host's timer scheduler to every
 * WebPageSnapshot it creates.
 */
#include "app/views/webengine/WebPreviewInstall.h"

#include "app/views/webengine/SVGPageView.h"
#include "app/views/webengine/WebContent.h"
#include "app/views/webengine/WebPageSnapshot.h"
#include "app/views/webengine/WebsitePreview.h"
#include "platform/scheduler/Scheduler.h"

#include <QCoreApplication>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace ostrel {
namespace {

QWebEngineView *firstWebView(QObject *node)
{
    // Depth-first: the node itself, then its widget children in child order; non-widget children
    // are skipped and null means no view in the tree.
    if (auto *view = qobject_cast<QWebEngineView *>(node))
        return view;
    for (QObject *child : node->children()) {
        if (!child->isWidgetType())
            continue;
        if (QWebEngineView *view = firstWebView(child))
            return view;
    }
    return nullptr;
}

} // namespace

void prepareWebPreviews()
{
    // Qt WebEngine needs this attribute set before the application object is created.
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
    // The host's services are copied into the lambda when the engine is built, and each preview
    // receives its own copy.
    engine.parts.websitePreview = [services = host.services](const PreviewModel &model, const Clip &clip,
                                                             bool inlineForm, QWidget *parent) -> QWidget * {
        return new WebsitePreview(model, clip, inlineForm, services, parent);
    };
    engine.parts.linkPreview = [artwork = host.artwork, services = host.services](
                                   const PreviewModel &model, const Clip &clip, QWidget *parent) -> QWidget * {
        return new WebLinkPreview(model, clip, artwork, services, parent);
    };
    engine.parts.webPageReady = [](QWidget *root) {
        const QWebEngineView *view = root ? firstWebView(root) : nullptr;
        // Ready means a view exists, it has an address and its page is not loading.
        return view && !view->url().isEmpty() && !view->page()->isLoading();
    };
    engine.parts.scrollWebPage = [](QWidget *root, int x, int y) {
        if (QWebEngineView *view = root ? firstWebView(root) : nullptr)
            view->page()->runJavaScript(QStringLiteral("window.scrollBy(%1,%2);").arg(x).arg(y));
    };
    engine.parts.scriptsDisabled = [](QWidget *view) {
        const auto *web = qobject_cast<QWebEngineView *>(view);
        // Takes the view itself rather than a root, so no tree search is done; any widget that is
        // not a QWebEngineView yields false.
        return web && !web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    };
    engine.parts.webViewState = [](QWidget *root) -> std::optional<WebPreviewParts::WebViewState> {
        const QWebEngineView *view = root ? firstWebView(root) : nullptr;
        if (!view)
            return std::nullopt;
        return WebPreviewParts::WebViewState{view->url(), view->page()->isLoading()};
    };
    engine.parts.runWebScript = [](QWidget *root, const QString &script, std::function<void(const QVariant &)> done) {
        QWebEngineView *view = root ? firstWebView(root) : nullptr;
        if (!view) {
            // The callback is still answered, with an empty QVariant, when the tree holds no web
            // view.
            if (done)
                done(QVariant());
            return;
        }
        view->page()->runJavaScript(script, [done = std::move(done)](const QVariant &result) {
            if (done)
                done(result);
        });
    };
    engine.parts.webViewImage = [](QWidget *root) {
        QWebEngineView *view = root ? firstWebView(root) : nullptr;
        return view ? view->grab().toImage() : QImage();
    };
    // The scheduler is taken from the host once and shared by every snapshotter made.
    engine.makePageSnapshotter = [scheduler = host.services.timers()]() -> std::unique_ptr<PageSnapshotter> {
        return std::make_unique<WebPageSnapshot>(scheduler);
    };
    return engine;
}

} // namespace ostrel
