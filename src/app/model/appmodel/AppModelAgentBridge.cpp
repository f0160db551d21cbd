#include "app/model/appmodel/AppModelAgentBridge.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/preferences/SettingsStore.h"

#include <algorithm>

namespace ostrel {

bool AppModelAgentBridge::isSelfCheck() const { return m_model.isSelfCheck(); }

QList<Clip> AppModelAgentBridge::clips() const { return m_model.clips(); }

bool AppModelAgentBridge::hasStorageError() const { return m_model.storageError().has_value(); }

QStringList AppModelAgentBridge::folders() const { return m_model.folders(); }

// Answered as stored only once it is: a change the store cannot take now is
// refused, never kept in memory for a later write the agent is not told about.
bool AppModelAgentBridge::commit(const QList<Clip> &clips) { return m_model.history().commitNow(clips); }

bool AppModelAgentBridge::setSavedFolders(const QStringList &folders)
{
    Preferences next = m_model.preferences();
    next.folders = folders;
    return m_model.setPreferencesNow(next);
}

bool AppModelAgentBridge::storedAgentEnabled() const
{
    SettingsStore *settings = m_model.settingsStore();
    return settings && settings->flag(SettingsStore::agentTemplatesEnabledKey).value_or(false);
}

void AppModelAgentBridge::storeAgentEnabled(bool enabled)
{
    if (SettingsStore *settings = m_model.settingsStore())
        settings->setFlag(SettingsStore::agentTemplatesEnabledKey, enabled);
}

} // namespace ostrel
