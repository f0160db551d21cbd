#pragma once

#include "app/model/appmodel/BackgroundWork.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "core/common/Error.h"
#include "platform/linkmeta/LinkMetadataFetcher.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace ostrel {

// The link metadata of a fetched page as the previews keep it; none for a
// failed fetch or a page without any.
std::optional<LinkMetadata> linkMetadataOf(const QUrl &url, const Result<LinkPageInfo> &result);

// A small link metadata loader of its own, with a page snapshotter of its own,
// apart from the model's link card (the views use the model's fetch). Only the
// self-check mode makes one (AppModel::makeInlineLinkSession()). Main thread.
class InlineLinkSession : public QObject {
    Q_OBJECT
public:
    // `fetcher` absent: nothing is fetched (a load ends at once without metadata).
    InlineLinkSession(std::shared_ptr<LinkMetadataFetcher> fetcher, std::unique_ptr<PageSnapshotter> snapshot,
                      QObject *parent = nullptr);
    ~InlineLinkSession() override;

    // Cancels, then, for a web address without a user name or password,
    // fetches its metadata (the fetcher's time limit, 12 s) and publishes it,
    // or the failure text, unless cancelled or replaced meanwhile.
    void load(const QString &text);
    // Drops the running fetch and its late result, clears the published state
    // and cancels the page snapshotter.
    void cancel();

    // Published state (changed() follows every change).
    const std::optional<LinkMetadata> &metadata() const { return m_metadata; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    PageSnapshotter &snapshot() const { return *m_snapshot; }

Q_SIGNALS:
    void changed();

private:
    void fetched(const QUrl &url, StaleGuard::Ticket ticket, const Result<LinkPageInfo> &result);
    void set(std::optional<LinkMetadata> metadata, bool loading, std::optional<QString> error);

    std::shared_ptr<LinkMetadataFetcher> m_fetcher;
    std::unique_ptr<PageSnapshotter> m_snapshot;
    std::unique_ptr<LinkFetch> m_fetch;
    StaleGuard m_generation;
    std::optional<LinkMetadata> m_metadata;
    bool m_loading = false;
    std::optional<QString> m_error;
};

} // namespace ostrel
