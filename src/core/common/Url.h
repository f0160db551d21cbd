#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::url {

// The one URL parser of the application: strict (RFC 3986) parsing, so a string
// that is not a well-formed URL gives nothing rather than a "repaired" URL.
std::optional<QUrl> parse(const QString &string);

// True when the URL's scheme, lower-cased, is "http" or "https" and it has a
// non-empty host.
bool isWeb(const QUrl &url);

} // namespace ostrel::url
