#pragma once

#include "core/common/Error.h"
#include "platform/linkmeta/LinkPageInfo.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel {

// A running fetch. cancel() (or destroying the handle) stops it; its
// completion is then never called.
class LinkFetch {
public:
    virtual ~LinkFetch() = default;
    virtual void cancel() = 0;
};

// Reads the metadata of a web page.
class LinkMetadataFetcher {
public:
    using Completion = std::function<void(Result<LinkPageInfo>)>;

    virtual ~LinkMetadataFetcher() = default;
    // Starts fetching `url`. `done` runs once, later, on the thread that called
    // fetch (the main thread), unless the fetch is cancelled first.
    virtual std::unique_ptr<LinkFetch> fetch(const QUrl &url, Completion done) = 0;
};

} // namespace ostrel
