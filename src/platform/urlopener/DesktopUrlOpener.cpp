/*
 * Hands web addresses and folders to QDesktopServices after checking them. When a check fails it
 * returns false without calling it.
 */
#include "platform/urlopener/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace ostrel {

bool DesktopUrlOpener::open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lowercased, so "HTTPS" passes. An address with an empty host is
    // refused.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopUrlOpener::openFolder(const QString &path)
{
    const QFileInfo info(path);
    // Relative paths and anything that is not an existing directory are refused before a file URL
    // is built.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace ostrel
