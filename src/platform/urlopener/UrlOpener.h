#pragma once

#include <QString>
#include <QUrl>

namespace ostrel {

// Opens a web address in the user's browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop accepted the address.
    virtual bool open(const QUrl &url) = 0;
    // Shows an existing local folder in the desktop's file manager; true when
    // the desktop accepted it. An opener without a file manager opens nothing.
    virtual bool openFolder(const QString &path)
    {
        Q_UNUSED(path);
        return false;
    }
};

} // namespace ostrel
