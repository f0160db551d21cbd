#include "app/model/ai/AISettings.h"

#include "app/model/preferences/SettingsStore.h"

namespace ostrel {

namespace {

class StoreSettings final : public AISettings {
public:
    explicit StoreSettings(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) {}
    std::optional<QString> string(const QString &key) override { return store_ ? store_->string(key) : std::nullopt; }
    void setString(const QString &key, const QString &value) override
    {
        if (store_)
            store_->setString(key, value);
    }

private:
    std::shared_ptr<SettingsStore> store_;
};

} // namespace

std::shared_ptr<AISettings> AISettings::over(std::shared_ptr<SettingsStore> store)
{
    return std::make_shared<StoreSettings>(std::move(store));
}

} // namespace ostrel
