/*
 * Turns strings into URLs only when strict parsing accepts them, and tells whether a URL is an
 * http or https address with a host.
 */
#include "core/common/Url.h"

namespace ostrel::url {

std::optional<QUrl> parse(const QString &string)
{
    if (string.isEmpty())
        return std::nullopt;
    QUrl url(string, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !url.host().isEmpty();
}

} // namespace ostrel::url
