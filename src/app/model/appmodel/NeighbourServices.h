#pragma once

// The pieces of neighbouring features that the model creates and holds:
// small interfaces with do-nothing defaults, replaced by those features'
// implementations through AppModel::Services.

#include "core/clip/Clip.h"
#include "core/recognition/RecognitionCancellation.h"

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
    QUrl imageURL; // the page's preview image (Open Graph), http(s) only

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

// An open template editor window, as the quit guard asks it (the shell keeps
// the list; the editor windows implement it).
class TemplateEditor {
public:
    virtual ~TemplateEditor() = default;
    // The window exists and is visible.
    virtual bool isOpen() const = 0;
    virtual EditorDraft &draft() = 0;
    virtual void bringToFront() = 0;
    // Stores the template; true when it was stored (the draft marked saved and
    // the window closed), false when the editor refused (it says why itself).
    virtual bool save() = 0;
    // Drops the changes: marks the draft saved and closes the window.
    virtual void discard() = 0;
};

} // namespace ostrel
