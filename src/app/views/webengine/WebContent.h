#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace ostrel {

// The locked-down web content of the previews. Every preview page gets an
// off-the-record profile of its own (memory only, made with the page and gone
// after it), so no cookie, storage or cache of one preview reaches another.
// The engine starts with the first page (it costs about a second and 100 MB, so
// nothing of it exists at launch).
namespace WebContent {

// Our URL scheme of local preview pages. Registered before the application
// object exists (registerScheme(), from main()); pages are served only from
// memory through our handler.
inline constexpr char scheme[] = "ostrel-page";
void registerScheme();
// A new off-the-record profile, locked down and serving our scheme; the caller
// owns it and deletes it after its pages.
QWebEngineProfile *makeProfile();

// Serves `html` at a fresh address of our scheme until the returned address is
// released; only that exact address answers.
QUrl publish(const QByteArray &html);
void release(const QUrl &address);

} // namespace WebContent

// A page in a profile of its own with everything a preview does not need refused:
// no windows, dialogs, credentials, certificates, permissions or downloads. The
// mode decides which navigations and requests pass.
class LockedPage : public QWebEnginePage {
    Q_OBJECT
public:
    enum class Mode {
        svg, // only the exact published address; no other request at all
        live, // a web address: loads, redirects, reloads; no link clicks or forms
        snapshot, // http(s) or about:blank
    };
    // `origin`: for svg the published address, else the address the user copied
    // (it decides whether local hosts may be reached).
    LockedPage(Mode mode, const QUrl &origin, QObject *parent = nullptr);
    ~LockedPage() override;

    Mode mode() const { return m_mode; }
    const QUrl &origin() const { return m_origin; }
    // A snapshot page given its markup (setHtml(), no base address) accepts
    // the one navigation that loads it: a data: address typed in the main frame.
    void acceptMarkup() { m_acceptsMarkup = true; }

Q_SIGNALS:
    // A response of this page turned into a download (an attachment, a type the
    // page cannot show); the download was cancelled.
    void mainFrameDownloadRefused();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    Mode m_mode;
    QUrl m_origin;
    bool m_acceptsMarkup = false;
    class Interceptor;
    Interceptor *m_interceptor;
};

} // namespace ostrel
