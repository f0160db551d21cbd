#include "app/views/webpreview/WebPreviewLoader.h"

#include "app/views/webpreview/WebEngineSandbox.h"
#include "app/views/webpreview/WebPreviewTexts.h"
#include "app/views/webpreview/WebsiteFrame.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>

#include <dlfcn.h>

// QtGui's setter of the context every shared OpenGL context shares with (the
// getter is QOpenGLContext::globalShareContext()).
void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace ostrel {
namespace {

Q_LOGGING_CATEGORY(lcWebLoader, "com.lumenfold.Ostrel.webpreview")

struct Loader {
    WebPreviewHost host;
    QString modulePath;
    WebPreviewLoader::State state = WebPreviewLoader::State::notLoaded;
    QString failureReason;
    WebPreviewEngine engine;
};

Loader &loader()
{
    static Loader instance;
    return instance;
}

// The previews keep their stand-ins for good; the log says why.
WebPreviewLoader::State refuse(const QString &reason)
{
    qCWarning(lcWebLoader).noquote() << "no web previews:" << reason;
    DiagnosticLog::record(QStringLiteral("webpreview.unavailable"), {{QStringLiteral("reason"), reason}});
    loader().failureReason = reason;
    return loader().state = WebPreviewLoader::State::failed;
}

// What the engine would have made inside the application object's construction
// had it been linked: the OpenGL context its views share (without one it draws
// without the graphics card, and says so). Qt::AA_ShareOpenGLContexts is not
// set: before the application object it makes that context at launch, after it
// Qt refuses it; the views share with this context without it.
void prepareSharedContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(qApp);
    if (context->create())
        qt_gl_set_global_share_context(context);
    else
        delete context;
}

// The snapshotter given to the model at launch: the module's own from the first
// load() on.
class DeferredPageSnapshotter final : public PageSnapshotter {
public:
    void load(const QUrl &url) override
    {
        if (loadModule())
            return m_real->load(url);
        m_error = WebPreviewTexts::snapshotEngineUnavailable;
        Q_EMIT changed();
    }
    void loadHTML(const QString &html) override
    {
        if (loadModule())
            return m_real->loadHTML(html);
        m_error = WebPreviewTexts::snapshotEngineUnavailable;
        Q_EMIT changed();
    }
    void cancel() override
    {
        if (m_real)
            return m_real->cancel();
        if (m_error) {
            m_error.reset();
            Q_EMIT changed();
        }
    }
    void clearCache() override
    {
        if (m_real)
            m_real->clearCache();
    }
    QImage image() const override { return m_real ? m_real->image() : QImage(); }
    bool loading() const override { return m_real && m_real->loading(); }
    std::optional<QString> error() const override { return m_real ? m_real->error() : m_error; }

private:
    // The module's snapshotter from the first load on; false without the module.
    bool loadModule()
    {
        if (!m_real && !m_failed) {
            if (WebPreviewLoader::load() == WebPreviewLoader::State::loaded && loader().engine.makePageSnapshotter)
                m_real = loader().engine.makePageSnapshotter();
            if (m_real)
                connect(m_real.get(), &PageSnapshotter::changed, this, &PageSnapshotter::changed);
            else
                m_failed = true;
        }
        return bool(m_real);
    }

    std::unique_ptr<PageSnapshotter> m_real;
    bool m_failed = false;
    std::optional<QString> m_error;
};

} // namespace

QString WebPreviewLoader::defaultModulePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/ostrel/ostrel-web.so");
}

void WebPreviewLoader::install(WebPreviewHost host, const QString &modulePath)
{
    Loader &l = loader();
    l.host = std::move(host);
    l.modulePath = modulePath.isEmpty() ? defaultModulePath() : modulePath;
    WebPreviewParts &parts = WebPreviewParts::current();
    parts = WebPreviewParts::standIns();
    parts.linkPreview = [artwork = l.host.artwork, services = l.host.services](
                            const PreviewModel &model, const Clip &clip, QWidget *parent) -> QWidget * {
        return new WebLinkPreview(model, clip, artwork, services, parent);
    };
    // The module's pages once it is loaded (the first of them loads it), else the stand-ins.
    parts.svgPage = [](const SVGPreview &svg, QWidget *parent) -> QWidget * {
        const WebPreviewParts &engine = load() == State::loaded ? loader().engine.parts : WebPreviewParts::standIns();
        return engine.svgPage(svg, parent);
    };
    // Without the engine, the address's card with the link card in place of the page.
    parts.websitePreview
        = [](const PreviewModel &model, const Clip &clip, bool inlineForm, QWidget *parent) -> QWidget * {
        if (load() == State::loaded)
            return loader().engine.parts.websitePreview(model, clip, inlineForm, parent);
        return new WebsiteStandIn(model, clip, inlineForm, loader().host.artwork, loader().host.services, parent);
    };
    // No web view exists before the module is loaded.
    parts.webPageReady
        = [](QWidget *root) { return state() == State::loaded && loader().engine.parts.webPageReady(root); };
    parts.scrollWebPage = [](QWidget *root, int x, int y) {
        if (state() == State::loaded)
            loader().engine.parts.scrollWebPage(root, x, y);
    };
    parts.scriptsDisabled
        = [](QWidget *view) { return state() == State::loaded && loader().engine.parts.scriptsDisabled(view); };
    parts.webViewState = [](QWidget *root) -> std::optional<WebPreviewParts::WebViewState> {
        const WebPreviewParts &engine = loader().engine.parts;
        if (state() != State::loaded || !engine.webViewState)
            return std::nullopt;
        return engine.webViewState(root);
    };
    parts.runWebScript = [](QWidget *root, const QString &script, std::function<void(const QVariant &)> done) {
        const WebPreviewParts &engine = loader().engine.parts;
        if (state() == State::loaded && engine.runWebScript)
            engine.runWebScript(root, script, std::move(done));
        else if (done)
            done(QVariant());
    };
    parts.webViewImage = [](QWidget *root) {
        const WebPreviewParts &engine = loader().engine.parts;
        return state() == State::loaded && engine.webViewImage ? engine.webViewImage(root) : QImage();
    };
}

void WebPreviewLoader::installEngine(WebPreviewHost host, WebPreviewEngine engine)
{
    install(std::move(host));
    loader().engine = std::move(engine);
    loader().state = State::loaded;
}

std::unique_ptr<PageSnapshotter> WebPreviewLoader::makePageSnapshotter()
{
    return std::make_unique<DeferredPageSnapshotter>();
}

WebPreviewLoader::State WebPreviewLoader::state() { return loader().state; }

QString WebPreviewLoader::failureReason() { return loader().failureReason; }

WebPreviewLoader::State WebPreviewLoader::load()
{
    Loader &l = loader();
    if (l.state != State::notLoaded)
        return l.state;
    if (!QFileInfo(l.modulePath).isFile())
        return refuse(QStringLiteral("the module ") + l.modulePath + QStringLiteral(" is missing"));
    // The engine ends the whole process where its sandbox cannot start: it is
    // not loaded there.
    if (const std::optional<QString> obstacle = WebEngineSandbox::obstacle(WebEngineSandbox::current()))
        return refuse(*obstacle);
    prepareSharedContext();
    // Never unloaded: the engine cannot be shut down and started again.
    void *module = ::dlopen(QFile::encodeName(l.modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return refuse(QString::fromLocal8Bit(::dlerror()));
    auto entry = reinterpret_cast<WebPreviewEntry>(::dlsym(module, webPreviewEntryName));
    WebPreviewEngine engine;
    if (!entry || !entry(l.host, engine) || !engine.parts.svgPage || !engine.parts.websitePreview
        || !engine.parts.webPageReady || !engine.parts.scrollWebPage || !engine.parts.scriptsDisabled)
        return refuse(QStringLiteral("the module ") + l.modulePath + QStringLiteral(" refused"));
    l.engine = std::move(engine);
    l.state = State::loaded;
    qCInfo(lcWebLoader) << "web previews loaded";
    return l.state;
}

} // namespace ostrel
