#pragma once

// The pieces of neighbouring features that the model creates and holds:
// small interfaces with do-nothing defaults, replaced by those features'
// implementations through AppModel::Services.

#include "core/clip/Clip.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ostrel {

// The web-page snapshotter of URL previews (one per model, created with it).
class PageSnapshotter {
public:
    virtual ~PageSnapshotter() = default;
    // Stops a running snapshot; the cache stays.
    virtual void cancel() {}
    // Empties the snapshot cache and its order list.
    virtual void clearCache() {}
};

// Link metadata of a previewed web address.
struct LinkMetadata {
    QUrl url;
    QString title;
    QString summary;
    QByteArray iconPNG;

    friend bool operator==(const LinkMetadata &, const LinkMetadata &) = default;
};

// The AI text-transformation state the model keeps (created with the model).
class AIService {
public:
    virtual ~AIService() = default;
};

// A template being edited on the settings window's template page.
class EditorDraft {
public:
    virtual ~EditorDraft() = default;
    virtual QUuid id() const = 0;
    virtual bool isSaved() const = 0;
    virtual void setSaved(bool saved) = 0;
    virtual bool isDirty() const = 0;
    virtual Clip original() const = 0;
};

// A cancellation token shared with background recognition work. cancel() may be
// called from the main thread while the work runs on another thread.
class RecognitionCancellation {
public:
    void cancel()
    {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_)
                return;
            cancelled_ = true;
            hook = std::move(onCancel_);
        }
        if (hook)
            hook();
    }
    bool isCancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Attaches the action that stops the running work (a child process, a request);
    // it runs at once when the token is already cancelled.
    void setOnCancel(std::function<void()> hook)
    {
        {
            std::lock_guard lock(mutex_);
            if (!cancelled_) {
                onCancel_ = std::move(hook);
                return;
            }
        }
        if (hook)
            hook();
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

} // namespace ostrel
