/*
 * Sets up the sandboxed web engine: a custom scheme, a fresh memory-only profile per page with
 * locked-down settings, a clipboard-blocking script and a handler that serves published HTML from
 * one process-wide table. publish stores HTML under a new random address, PageServer answers GET
 * requests for exactly that address, and an svg-mode LockedPage releases its address when
 * destroyed. LockedPage filters each request through its Interceptor and each navigation through
 * acceptNavigationRequest, both by the page's mode, and refuses windows, dialogs, permissions,
 * credentials and certificates. registerScheme has to run before the web engine starts, as Qt
 * requires for custom schemes.
 */
#include "app/views/webengine/WebContent.h"

#include "app/views/webpreview/WebRequestPolicy.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QHash>
#include <QUuid>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace ostrel {

namespace {

// The scheme constant as the byte array the Qt scheme APIs take.
QByteArray schemeName() { return QByteArray(WebContent::scheme); }

// The published pages of our scheme, by their exact address.
QHash<QUrl, QByteArray> &publishedPages()
{
    // One table shared by every profile's PageServer; entries stay until release removes them.
    static QHash<QUrl, QByteArray> pages;
    return pages;
}

// Serves the published pages in one profile.
class PageServer final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QHash<QUrl, QByteArray> &pages = publishedPages();
        // Lookup is by the whole URL, so an address with any added query or fragment is not found.
        const auto found = pages.constFind(job->requestUrl());
        // Only a GET of a published address is served; anything else fails as not found.
        if (job->requestMethod() != "GET" || found == pages.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is parented to the job, so it is freed with the job after the reply has been
        // read.
        auto *body = new QBuffer(job);
        body->setData(*found);
        body->open(QIODevice::ReadOnly);
        // Every page is served as UTF-8 HTML, matching the UTF-8 bytes SVGPageView publishes.
        job->reply("text/html;charset=utf-8", body);
    }
};

// Applied both to each new profile's settings and again to each page's settings; JavaScript itself
// is left for LockedPage to decide.
void lockDown(QWebEngineSettings &settings)
{
    using S = QWebEngineSettings;
    settings.setAttribute(S::JavascriptCanOpenWindows, false);
    settings.setAttribute(S::JavascriptCanAccessClipboard, false);
    settings.setAttribute(S::JavascriptCanPaste, false);
    settings.setAttribute(S::LocalContentCanAccessRemoteUrls, false);
    settings.setAttribute(S::LocalContentCanAccessFileUrls, false);
    settings.setAttribute(S::PluginsEnabled, false);
    settings.setAttribute(S::PdfViewerEnabled, false);
    settings.setAttribute(S::ScreenCaptureEnabled, false);
    settings.setAttribute(S::DnsPrefetchEnabled, false);
    // A failed load shows no engine error page.
    settings.setAttribute(S::ErrorPageEnabled, false);
    settings.setAttribute(S::AutoLoadIconsForPage, false);
    settings.setAttribute(S::TouchIconsEnabled, false);
    settings.setAttribute(S::NavigateOnDropEnabled, false);
    settings.setAttribute(S::WebRTCPublicInterfacesOnly, true);
    settings.setAttribute(S::PlaybackRequiresUserGesture, true);
    settings.setAttribute(S::FocusOnNavigationEnabled, false);
    settings.setAttribute(S::AllowRunningInsecureContent, false);
    settings.setAttribute(S::AllowGeolocationOnInsecureOrigins, false);
    settings.setAttribute(S::AllowWindowActivationFromJavaScript, false);
    settings.setAttribute(S::SpatialNavigationEnabled, false);
    settings.setAttribute(S::HyperlinkAuditingEnabled, false);
    settings.setAttribute(S::FullScreenSupportEnabled, false);
}

// Page scripts may not write the clipboard: the engine writes it for a script
// that copies on a user gesture whatever the clipboard setting, and our own
// process would then record it as if the user copied it. Copy and cut by
// command and the asynchronous clipboard's writes are refused in every frame,
// before the page's own scripts run.
const char clipboardGuard[] = R"JS((() => {
  const exec = Document.prototype.execCommand;
  Object.defineProperty(Document.prototype, 'execCommand', {
    value: function (command, ...rest) {
      const name = String(command).toLowerCase();
      if (name === 'copy' || name === 'cut') return false;
      return exec.call(this, command, ...rest);
    },
    writable: false, configurable: false });
  if (window.Clipboard) {
    for (const method of ['write', 'writeText']) {
      Object.defineProperty(Clipboard.prototype, method, {
        value: () => Promise.reject(new DOMException('Clipboard writes are not allowed here', 'NotAllowedError')),
        writable: false, configurable: false });
    }
  }
})();)JS";

// Injected at document creation, in the page's own main world and in subframes, so the page's
// scripts see the replaced prototypes from the start and, as they are non-configurable, cannot
// redefine them.
void installClipboardGuard(QWebEngineProfile &profile)
{
    QWebEngineScript guard;
    guard.setName(QStringLiteral("clipboardGuard"));
    guard.setSourceCode(QString::fromLatin1(clipboardGuard));
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    profile.scripts()->insert(guard);
}

} // namespace

void WebContent::registerScheme()
{
    QWebEngineUrlScheme ours(schemeName());
    // Path syntax: an address is the scheme and a path, with no host, as publish builds it.
    ours.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Secure (so the page is not "mixed content") and local (no web page may load it).
    ours.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(ours);
}

// Every call makes a new profile with no parent; LockedPage hands it to its QWebEnginePage and
// schedules its deletion in its destructor.
QWebEngineProfile *WebContent::makeProfile()
{
    // No storage name: off the record (memory only, nothing written to disk).
    auto *profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    lockDown(*profile->settings());
    installClipboardGuard(*profile);
    // The handler is parented to the profile and goes with it.
    profile->installUrlSchemeHandler(schemeName(), new PageServer(profile));
    // Nothing is ever downloaded; a main-frame navigation that became a
    // download fails its page.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest *download) {
        download->cancel();
        // Only a LockedPage is told; LivePageView turns this into a failed status.
        if (auto *page = qobject_cast<LockedPage *>(download->page()))
            Q_EMIT page->mainFrameDownloadRefused();
    });
    return profile;
}

QUrl WebContent::publish(const QByteArray &html)
{
    QUrl address;
    address.setScheme(QString::fromLatin1(scheme));
    // A fresh UUID per call, so publishing the same HTML twice yields two distinct addresses and
    // two entries.
    address.setPath(QStringLiteral("page-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    publishedPages().insert(address, html);
    return address;
}

// Removing an address that is not published does nothing.
void WebContent::release(const QUrl &address) { publishedPages().remove(address); }

// The request filter of one page.
class LockedPage::Interceptor final : public QWebEngineUrlRequestInterceptor {
public:
    Interceptor(LockedPage::Mode mode, const QUrl &origin, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_mode(mode), m_origin(origin)
    {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        // Blocked unless the page's mode allows the request.
        bool allowed = false;
        // An svg page may fetch only its own address by GET; anything the markup references is
        // blocked.
        if (m_mode == LockedPage::Mode::svg)
            allowed = info.requestMethod() == "GET" && info.requestUrl() == m_origin;
        else
            allowed = WebRequestPolicy::allowsPageRequest(info.requestUrl(), info.requestMethod(), m_origin);
        if (!allowed)
            info.block(true);
    }

private:
    const LockedPage::Mode m_mode;
    const QUrl m_origin;
};

// Each page has its own profile, so scripts, cache and cookies are never shared between pages.
LockedPage::LockedPage(Mode mode, const QUrl &origin, QObject *parent)
    : QWebEnginePage(WebContent::makeProfile(), parent), m_mode(mode), m_origin(origin),
      m_interceptor(new Interceptor(mode, origin, this))
{
    setUrlRequestInterceptor(m_interceptor);
    lockDown(*settings());
    // Scripts are off only for svg pages; live and snapshot pages run them, under the clipboard
    // guard.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, mode != Mode::svg);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &securityOrigin, Feature feature) {
                // Every feature permission is denied.
                setFeaturePermission(securityOrigin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl &, QAuthenticator *credentials) { *credentials = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *credentials, const QString &) { *credentials = QAuthenticator(); });
    connect(this, &QWebEnginePage::certificateError, this,
            [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
}

LockedPage::~LockedPage()
{
    // Only svg pages publish their origin, so only they release it.
    if (m_mode == Mode::svg)
        WebContent::release(m_origin);
    // The page's own profile outlives it by one turn of the event loop: the
    // engine releases a profile only after its last page.
    profile()->deleteLater();
}

bool LockedPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    switch (m_mode) {
    // An svg page may only load its own address.
    case Mode::svg: return url == m_origin;
    case Mode::live:
        // Live pages refuse navigations the user starts by clicking or submitting; the rest go to
        // the live policy.
        if (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted)
            return false;
        return WebRequestPolicy::allowsLiveNavigation(url);
    case Mode::snapshot:
        // While m_acceptsMarkup is set, one typed main-frame data: navigation is let through and
        // clears it; every later one goes to the snapshot policy.
        if (m_acceptsMarkup && isMainFrame && type == NavigationTypeTyped && url.scheme() == QLatin1String("data")) {
            m_acceptsMarkup = false;
            return true;
        }
        return WebRequestPolicy::allowsSnapshotNavigation(url);
    }
    // Reached only for a Mode value outside the enum, which is refused.
    return false;
}

// Returning no page refuses every new window or tab.
QWebEnginePage *LockedPage::createWindow(WebWindowType) { return nullptr; }

// Script dialogs are silenced; confirm and prompt answer as if cancelled.
void LockedPage::javaScriptAlert(const QUrl &, const QString &) {}

bool LockedPage::javaScriptConfirm(const QUrl &, const QString &) { return false; }

bool LockedPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) { return false; }

void LockedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) {}

} // namespace ostrel
