/*
 * Test double of TemplateAgentModel whose state lives in public fields. Tests set the clips, the
 * saved folders and the failure switches, then read the counters and the stored flag to see what
 * the controller wrote. commit and setSavedFolders replace data only when their switch allows it,
 * and they count only successful writes.
 */
#pragma once

#include "app/model/agent/TemplateAgentModel.h"

#include <QThread>

#include <optional>

namespace ostrel::test {

// An in-memory model for the agent controller.
class FakeAgentModel : public TemplateAgentModel {
public:
    bool test = false;
    QList<Clip> items;
    QStringList saved{defaultFolder};
    bool storageError = false;
    bool commitSucceeds = true;
    bool foldersWriteSucceeds = true;
    int commits = 0;
    int folderWrites = 0;
    // Stays empty until storeAgentEnabled is called, and is then read as disabled.
    std::optional<bool> stored;

    bool isSelfCheck() const override { return test; }
    QList<Clip> clips() const override { return items; }
    bool hasStorageError() const override { return storageError; }
    QStringList folders() const override
    {
        // The saved order, then other template folders ascending.
        QStringList result;
        for (const QString &f : saved)
            if (!f.isEmpty() && !result.contains(f))
                result.append(f);
        QStringList rest;
        for (const Clip &c : items)
            if (c.isTemplate && !c.folder.isEmpty() && !result.contains(c.folder) && !rest.contains(c.folder))
                rest.append(c.folder);
        // For example, saved {"B"} with template folders "C", "A" and "B" gives {"B", "A", "C"}.
        rest.sort();
        return result + rest;
    }
    bool commit(const QList<Clip> &clips) override
    {
        if (!commitSucceeds)
            return false;
        ++commits;
        items = clips;
        return true;
    }
    bool setSavedFolders(const QStringList &folders) override
    {
        if (!foldersWriteSucceeds)
            return false;
        ++folderWrites;
        saved = folders;
        return true;
    }
    bool storedAgentEnabled() const override { return stored.value_or(false); }
    void storeAgentEnabled(bool enabled) override { stored = enabled; }
};

} // namespace ostrel::test
