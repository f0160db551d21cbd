#pragma once

#include "core/common/Error.h"
#include "platform/network/BoundedDownload.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel {

// A fetcher's handle (`Handle`: a cancel() and a virtual destructor) over one
// bounded download: `done` gets the download's outcome through `convert` once,
// at the next turn of the event loop, unless the handle is cancelled or
// dropped first.
template <typename Handle, typename T>
class DownloadFetch final : public Handle {
public:
    using Completion = std::function<void(Result<T>)>;
    using Convert = std::function<Result<T>(BoundedDownload::Outcome)>;

    DownloadFetch(std::shared_ptr<QNetworkAccessManager> manager, BoundedDownload::Rules rules, Convert convert,
                  Completion done)
        : convert_(std::move(convert)), done_(std::move(done)),
          download_(std::move(manager), std::move(rules),
                    [this](BoundedDownload::Outcome outcome) { finish(std::move(outcome)); })
    {}

    void start(const QUrl &url) { download_.start(url); }

    void cancel() override
    {
        done_ = nullptr;
        download_.cancel();
    }

private:
    void finish(BoundedDownload::Outcome outcome)
    {
        if (!done_)
            return;
        Completion done = std::move(done_);
        done_ = nullptr;
        done(convert_(std::move(outcome)));
    }

    Convert convert_;
    Completion done_;
    BoundedDownload download_;
};

} // namespace ostrel
