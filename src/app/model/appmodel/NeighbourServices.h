#pragma once

// The pieces of neighbouring features that the model creates and holds:
// small interfaces with do-nothing defaults, replaced by those features'
// implementations through AppModel::Services.

#include "core/clip/Clip.h"
#include "core/recognition/RecognitionCancellation.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ostrel {

// The web-page snapshotter of URL previews (one per model, created with it):
// the picture of a page's first screenful, or why there is none. The default
// does nothing (no picture, never loading).
class PageSnapshotter : public QObject {
    Q_OBJECT
public:
    ~PageSnapshotter() override = default;
    // Starts taking the picture of the page (stopping any run before), answers
    // from the cache, or publishes why the address cannot be taken.
    virtual void load(const QUrl &url) { Q_UNUSED(url); }
    // Self-check operation: takes the picture of a page given as markup,
    // loaded with no base address (nothing it names is reached), as load()
    // does for an address; such a picture is not cached.
    virtual void loadHTML(const QString &html) { Q_UNUSED(html); }
    // Stops a running snapshot and clears the published state; the cache stays.
    virtual void cancel() {}
    // Empties the snapshot cache and its order list.
    virtual void clearCache() {}

    // Published state (changed() follows every change).
    virtual QImage image() const { return {}; }
    virtual bool loading() const { return false; }
    virtual std::optional<QString> error() const { return std::nullopt; }

Q_SIGNALS:
    void changed();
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

    // What storing a draft without asking anything (at the end of the session) did.
    enum class QuietSave { saved, noName, refused };
    // Stores the draft without any question or message; a draft without a
    // name, or one the store refuses, stays unsaved.
    virtual QuietSave saveWithoutQuestions() = 0;
};

} // namespace ostrel
