#pragma once

#include "platform/urlopener/UrlOpener.h"

#include <QList>
#include <QStringList>

namespace ostrel {

// Records the addresses and folders it is asked to open; answers `succeed`.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return succeed;
    }
    bool openFolder(const QString &path) override
    {
        openedFolders.append(path);
        return succeed;
    }

    QList<QUrl> opened;
    QStringList openedFolders;
    bool succeed = true;
};

} // namespace ostrel
