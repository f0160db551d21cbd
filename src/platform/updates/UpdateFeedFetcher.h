#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel {

// A running download. cancel() (or destroying the handle) stops it; its
// completion is then never called.
class UpdateFeedFetch {
public:
    virtual ~UpdateFeedFetch() = default;
    virtual void cancel() = 0;
};

// Downloads the small files of an update check (the feed and its signature).
class UpdateFeedFetcher {
public:
    using Completion = std::function<void(Result<QByteArray>)>;

    virtual ~UpdateFeedFetcher() = default;
    // Starts downloading `url`; a body longer than `limit` bytes fails. `done`
    // runs once, later, on the calling (main) thread, unless cancelled first.
    virtual std::unique_ptr<UpdateFeedFetch> fetch(const QUrl &url, qsizetype limit, Completion done) = 0;
};

} // namespace ostrel
