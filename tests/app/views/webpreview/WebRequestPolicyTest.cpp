#include "app/views/webpreview/WebRequestPolicy.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(WebRequestPolicy, localHostsAreTheLoopbackPrivateAndLinkLocalOnes)
{
    const struct {
        const char *host;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.45.6.7", true},
        {"localhost", true},
        {"LOCALHOST.", true},
        {"dev.localhost", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:192.168.0.9", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"0.0.0.0", true},
        {"::", true},
        {"fe80::1", true},
        {"fd12:3456::1", true},
        {"172.32.0.1", false},
        {"8.8.8.8", false},
        {"11.0.0.1", false},
        {"2001:4860:4860::8888", false},
        {"example.com", false},
        {"localhost.example.com", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebRequestPolicy::isLocalHost(QString::fromLatin1(c.host)), c.local) << c.host;
}

TEST(WebRequestPolicy, pageRequestsAreGetOfTheWebWithoutCredentialsAndLocalHostsOnlyFromALocalPage)
{
    const QUrl publicPage(QStringLiteral("https://example.com/"));
    const QUrl localPage(QStringLiteral("http://localhost:3000/"));
    const struct {
        const char *request;
        const char *method;
        const QUrl &topLevel;
        bool allowed;
    } cases[] = {
        {"https://example.com/a.css", "GET", publicPage, true},
        {"http://cdn.example.net/x.png", "GET", publicPage, true},
        {"wss://example.com/socket", "GET", publicPage, true},
        {"data:image/png;base64,AAAA", "GET", publicPage, true},
        {"https://example.com/form", "POST", publicPage, false},
        {"https://example.com/x", "OPTIONS", publicPage, false},
        {"https://example.com/x", "HEAD", publicPage, false},
        {"ftp://example.com/file", "GET", publicPage, false},
        {"file:///etc/passwd", "GET", publicPage, false},
        {"chrome://settings", "GET", publicPage, false},
        {"https://user:secret@example.com/", "GET", publicPage, false},
        {"http://127.0.0.1:8080/probe", "GET", publicPage, false},
        {"http://localhost/admin", "GET", publicPage, false},
        {"http://192.168.1.1/router", "GET", publicPage, false},
        {"http://169.254.169.254/latest/meta-data", "GET", publicPage, false},
        {"http://[::1]:9000/", "GET", publicPage, false},
        {"ws://127.0.0.1:9222/devtools", "GET", publicPage, false},
        {"http://127.0.0.1:3001/api", "GET", localPage, true},
        {"http://localhost:3000/app.js", "GET", localPage, true},
        {"http://localhost:3000/app.js", "POST", localPage, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebRequestPolicy::allowsPageRequest(QUrl(QString::fromLatin1(c.request)), c.method, c.topLevel),
                  c.allowed)
            << c.request << " " << c.method << " from " << qPrintable(c.topLevel.toString());
}

TEST(WebRequestPolicy, navigationsOfTheLiveAndSnapshotPages)
{
    const struct {
        const char *url;
        bool live;
        bool snapshot;
    } cases[] = {
        {"https://example.com/page", true, true},
        {"http://example.com/", true, true},
        {"about:blank", false, true},
        {"about:srcdoc", false, false},
        {"about:config", false, false},
        {"ftp://example.com/", false, false},
        {"example.com", false, false},
        {"https://user@example.com/", false, false},
        {"https://user:pw@example.com/", false, false},
        {"javascript:alert(1)", false, false},
        {"file:///home/user/.ssh/id_rsa", false, false},
        {"data:text/html,<p>x</p>", false, false},
    };
    for (const auto &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(WebRequestPolicy::allowsLiveNavigation(url), c.live) << c.url;
        EXPECT_EQ(WebRequestPolicy::allowsSnapshotNavigation(url), c.snapshot) << c.url;
    }
}

} // namespace
} // namespace ostrel
