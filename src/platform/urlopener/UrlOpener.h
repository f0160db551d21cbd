#pragma once

#include <QUrl>

namespace ostrel {

// Opens a web address in the user's browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop accepted the address.
    virtual bool open(const QUrl &url) = 0;
};

} // namespace ostrel
