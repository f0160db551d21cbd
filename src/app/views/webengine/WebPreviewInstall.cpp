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
        = [services = host.services](AppModel &model, const Clip &clip, bool inlineForm, QWidget *parent) -> QWidget * {
        return new WebsitePreview(model, clip, inlineForm, services, parent);
    };
    engine.parts.linkPreview = [artwork = host.artwork, services = host.services](AppModel &model, const Clip &clip,
                                                                                  QWidget *parent) -> QWidget * {
        return new WebLinkPreview(model, clip, artwork, services, parent);
    };
    engine.parts.webPageReady = [](QWidget *root) {
        const QWebEngineView *view = root ? firstWebView(root) : nullptr;
        return view && !view->url().isEmpty() && !view->page()->isLoading();
    };
    engine.parts.scrollWebPage = [](QWidget *root, int x, int y) {
        if (QWebEngineView *view = root ? firstWebView(root) : nullptr)
            view->page()->runJavaScript(QStringLiteral("window.scrollBy(%1,%2);").arg(x).arg(y));
    };
    engine.parts.runScript
        = [](QWidget *root, const QString &script, const std::function<void(const QVariant &)> &done) {
              QWebEngineView *view = root ? firstWebView(root) : nullptr;
              if (!view)
                  return done(QVariant());
              view->page()->runJavaScript(script, done);
          };
    engine.parts.scriptsDisabled = [](QWidget *view) {
        const auto *web = qobject_cast<QWebEngineView *>(view);
        return web && !web->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    };
    engine.makePageSnapshotter = [scheduler = host.services.timers()]() -> std::unique_ptr<PageSnapshotter> {
        return std::make_unique<WebPageSnapshot>(scheduler);
    };
    return engine;
}

} // namespace ostrel
