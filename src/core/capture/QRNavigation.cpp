/*
 * Reads a QR payload as a web address: the payload is trimmed and parsed, and kept only when
 * url::isWeb accepts it.
 */
#include "core/capture/QRNavigation.h"

#include "core/common/Text.h"
#include "core/common/Url.h"

namespace ostrel::QRNavigation {

std::optional<QUrl> webURL(const QString &payload)
{
    const auto parsed = url::parse(text::trimmed(payload));
    if (!parsed || !url::isWeb(*parsed))
        return std::nullopt;
    return parsed;
}

} // namespace ostrel::QRNavigation
