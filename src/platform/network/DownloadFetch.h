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
        : m_convert(std::move(convert)), m_done(std::move(done)),
          m_download(std::move(manager), std::move(rules),
                     [this](BoundedDownload::Outcome outcome) { finish(std::move(outcome)); })
    {}

    void start(const QUrl &url) { m_download.start(url); }

    void cancel() override
    {
        m_done = nullptr;
        m_download.cancel();
    }

private:
    void finish(BoundedDownload::Outcome outcome)
    {
        if (!m_done)
            return;
        Completion done = std::move(m_done);
        m_done = nullptr;
        done(m_convert(std::move(outcome)));
    }

    Convert m_convert;
    Completion m_done;
    BoundedDownload m_download;
};

} // namespace ostrel
