/*
 * Fetcher double: each fetch looks up the address in files, settles on the bytes or an error, and,
 * unless hold is set, posts the completion on a zero-time timer. The handle shares a cancelled
 * flag with that timer, so cancelling before the event loop turns suppresses the callback.
 */
#pragma once

#include "platform/updates/UpdateFeedFetcher.h"

#include <QList>
#include <QMap>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace ostrel {

// Serves bytes by address, answering at the next turn of the event loop, and
// records every address asked for.
class ScriptedFeedFetcher final : public UpdateFeedFetcher {
public:
    struct Fetch final : UpdateFeedFetch {
        void cancel() override { *cancelled = true; }
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };

    std::unique_ptr<UpdateFeedFetch> fetch(const QUrl &url, qsizetype limit, Completion done) override
    {
        requested.append(url);
        auto handle = std::make_unique<Fetch>();
        std::shared_ptr<bool> cancelled = handle->cancelled;
        // An unknown address fails with code 1, and a stored file over the limit fails with code
        // 6.
        Result<QByteArray> answer = fail(Error{QStringLiteral("Test"), 1, QStringLiteral("none")});
        if (const auto found = files.constFind(url); found != files.constEnd()) {
            // For example, 10 stored bytes fail with limit 9 and pass with limit 10.
            if (found->size() > limit)
                answer = fail(Error{QStringLiteral("Test"), 6, QStringLiteral("too large")});
            else
                answer = *found;
        }
        if (!hold) {
            // The lambda holds copies of the flag, the callback and the answer, so it still works
            // after the handle is gone.
            QTimer::singleShot(0, [cancelled, done, answer] {
                if (!*cancelled)
                    done(answer);
            });
        }
        return handle;
    }

    QMap<QUrl, QByteArray> files;
    QList<QUrl> requested;
    bool hold = false; // never answer
};

} // namespace ostrel
