#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QStringList>

namespace ostrel {

// What the template agent controller needs of the application model. AppModel
// implements it; tests use an in-memory fake. Main thread only.
class TemplateAgentModel {
public:
    virtual ~TemplateAgentModel() = default;

    // Self-check mode: nothing is persisted and the socket folder is private to the run.
    virtual bool isSelfCheck() const = 0;
    // All clips (history and templates), in the model's order.
    virtual QList<Clip> clips() const = 0;
    // True while the store failed to open or the last write failed.
    virtual bool hasStorageError() const = 0;
    // The resolved folder list: the saved order, then other template folders ascending.
    virtual QStringList folders() const = 0;
    // Stores the complete new clip array (diffed into the store) now; false, when
    // the store does not hold it, leaves the clips unchanged (nothing is kept for later).
    virtual bool commit(const QList<Clip> &clips) = 0;
    // Replaces the saved folder order (Preferences.folders) and writes it now;
    // false, when it could not be written, leaves the order unchanged.
    virtual bool setSavedFolders(const QStringList &folders) = 0;
    // The persisted switch "agent.templates.enabled.v1" (absent reads as false).
    virtual bool storedAgentEnabled() const = 0;
    virtual void storeAgentEnabled(bool enabled) = 0;
};

} // namespace ostrel
