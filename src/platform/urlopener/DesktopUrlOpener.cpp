#include "platform/urlopener/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace ostrel {

bool DesktopUrlOpener::open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace ostrel
