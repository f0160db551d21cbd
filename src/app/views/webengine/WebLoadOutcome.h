#pragma once

#include <QWebEngineLoadingInfo>

namespace ostrel::WebLoadOutcome {

// Whether a finished main-frame load left a page on screen. The engine reports
// a response with an HTTP error status (404, 403, 5xx) as a failed load of the
// HTTP-status domain, yet the server's page (or an empty one) is what shows;
// a failure of any other domain (name resolution, connection, certificate, the
// engine itself) left no page of the address.
inline bool rendered(const QWebEngineLoadingInfo &info)
{
    return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
        || (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
            && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain);
}

} // namespace ostrel::WebLoadOutcome
