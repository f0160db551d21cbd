#include "app/model/appmodel/AppModelAgentBridge.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"

#include <algorithm>

namespace ostrel {

bool AppModelAgentBridge::isSelfCheck() const { return model_.isSelfCheck(); }

QList<Clip> AppModelAgentBridge::clips() const { return model_.clips(); }

bool AppModelAgentBridge::hasStorageError() const { return model_.storageError().has_value(); }

QStringList AppModelAgentBridge::folders() const { return model_.folders(); }

bool AppModelAgentBridge::commit(const QList<Clip> &clips) { return model_.commit(clips); }

void AppModelAgentBridge::setSavedFolders(const QStringList &folders)
{
    Preferences next = model_.preferences();
    next.folders = folders;
    model_.setPreferences(next);
}

bool AppModelAgentBridge::storedAgentEnabled() const
{
    SettingsStore *settings = model_.settingsStore();
    return settings && settings->flag(SettingsStore::agentTemplatesEnabledKey).value_or(false);
}

void AppModelAgentBridge::storeAgentEnabled(bool enabled)
{
    if (SettingsStore *settings = model_.settingsStore())
        settings->setFlag(SettingsStore::agentTemplatesEnabledKey, enabled);
}

} // namespace ostrel
