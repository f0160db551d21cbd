#pragma once

#include "platform/urlopener/UrlOpener.h"

namespace ostrel {

// The desktop's URL handler (xdg-open through Qt): the address travels as one
// argument, never through a shell. Only http and https addresses are opened.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
    // A file URL of an existing absolute folder, handed to the desktop.
    bool openFolder(const QString &path) override;
};

} // namespace ostrel
