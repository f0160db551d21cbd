/*
 * Address-only checks for what a web preview may load or navigate to. isLocalHost normalises a
 * host and classifies it as a local name, a local IPv4 or IPv4-mapped address, or a local IPv6
 * address. allowsPageRequest combines it with method, scheme and credential checks. The two
 * navigation checks are separate for the live page and the snapshot page.
 */
#include "app/views/webpreview/WebRequestPolicy.h"

#include "core/clip/Clip.h"

#include <QHostAddress>

namespace ostrel {

// Normalises before classifying: lower case, one trailing dot dropped, IPv6 brackets removed.
// "[::1]" becomes "::1", which is loopback.
bool WebRequestPolicy::isLocalHost(const QString &rawHost)
{
    QString host = rawHost.toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // An empty host ("." or "[]" after normalising) is not local, so a request without a host is
    // judged by the other rules.
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    // Anything that does not parse as a literal address is a name other than localhost and counts
    // as not local; no lookup happens.
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped || address.protocol() == QAbstractSocket::IPv4Protocol) {
        const QHostAddress four(v4);
        return four.isLoopback() || four.isNull() || v4 == 0
            || four.isInSubnet(QHostAddress(QStringLiteral("10.0.0.0")), 8)
            || four.isInSubnet(QHostAddress(QStringLiteral("172.16.0.0")), 12)
            || four.isInSubnet(QHostAddress(QStringLiteral("192.168.0.0")), 16)
            || four.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16)
            || four.isInSubnet(QHostAddress(QStringLiteral("100.64.0.0")), 10)
            || four.isInSubnet(QHostAddress(QStringLiteral("0.0.0.0")), 8);
    }
    // Pure IPv6 addresses: loopback, "::", link-local (fe80::/10), unique local (fc00::/7) and
    // site-local.
    return address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv6) || address.isLinkLocal()
        || address.isUniqueLocalUnicast() || address.isSiteLocal();
}

namespace {

bool hasCredentials(const QUrl &url) { return !url.userName().isEmpty() || !url.password().isEmpty(); }

} // namespace

bool WebRequestPolicy::allowsPageRequest(const QUrl &request, const QByteArray &method, const QUrl &topLevel)
{
    // Any method other than GET is refused before the scheme is even looked at.
    if (method != "GET")
        return false;
    const QString scheme = request.scheme();
    // data: and blob: carry no host, so the local-host rule cannot apply to them.
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ws")
        && scheme != QLatin1String("wss"))
        return false;
    if (hasCredentials(request))
        return false;
    // A local request is allowed only when the top-level page is itself local. A public page can
    // never reach localhost, while a page the user opened on localhost can load its own resources.
    return !isLocalHost(request.host()) || isLocalHost(topLevel.host());
}

bool WebRequestPolicy::allowsLiveNavigation(const QUrl &url)
{
    // Only the fully encoded form is handed to Clip::isWebURL, so it judges the same text the
    // browser would request.
    return url.isValid() && Clip::isWebURL(url.toString(QUrl::FullyEncoded)) && !hasCredentials(url);
}

bool WebRequestPolicy::allowsSnapshotNavigation(const QUrl &url)
{
    if (!url.isValid() || hasCredentials(url))
        return false;
    // about:blank is the only about: address let through; any other about: page is refused.
    if (url.scheme() == QLatin1String("about"))
        return url.toString() == QLatin1String("about:blank");
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace ostrel
