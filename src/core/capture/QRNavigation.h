#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel::QRNavigation {

// The web address a QR payload holds: the payload trimmed of white space and
// parsed strictly, when its scheme is http or https and it has a non-empty host.
std::optional<QUrl> webURL(const QString &payload);

} // namespace ostrel::QRNavigation
