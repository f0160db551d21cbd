#pragma once

#include "platform/urlopener/UrlOpener.h"

#include <QList>

namespace ostrel {

// Records the addresses it is asked to open; answers `succeed`.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return succeed;
    }

    QList<QUrl> opened;
    bool succeed = true;
};

} // namespace ostrel
