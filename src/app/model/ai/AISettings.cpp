/*
 * Adapts a SettingsStore to the AISettings interface. over() accepts a null store, and the adapter
 * then reads every key as absent and drops every write.
 */
#include "app/model/ai/AISettings.h"

#include "app/model/preferences/SettingsStore.h"

namespace ostrel {

namespace {

class StoreSettings final : public AISettings {
public:
    explicit StoreSettings(std::shared_ptr<SettingsStore> store) : m_store(std::move(store)) {}
    std::optional<QString> string(const QString &key) override { return m_store ? m_store->string(key) : std::nullopt; }
    void setString(const QString &key, const QString &value) override
    {
        if (m_store)
            m_store->setString(key, value);
    }

private:
    std::shared_ptr<SettingsStore> m_store;
};

} // namespace

std::shared_ptr<AISettings> AISettings::over(std::shared_ptr<SettingsStore> store)
{
    return std::make_shared<StoreSettings>(std::move(store));
}

} // namespace ostrel
