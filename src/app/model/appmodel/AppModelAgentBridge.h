/*
 * Declares an adapter that serves the TemplateAgentModel interface by forwarding each call to an
 * AppModel held by reference, so the model must outlive the bridge.
 */
#pragma once

#include "app/model/agent/TemplateAgentModel.h"

namespace ostrel {

class AppModel;

// The application model as the template agent integration sees it.
class AppModelAgentBridge final : public TemplateAgentModel {
public:
    explicit AppModelAgentBridge(AppModel &model) : m_model(model) {}

    bool isSelfCheck() const override;
    QList<Clip> clips() const override;
    bool hasStorageError() const override;
    QStringList folders() const override;
    bool commit(const QList<Clip> &clips) override;
    bool setSavedFolders(const QStringList &folders) override;
    bool storedAgentEnabled() const override;
    void storeAgentEnabled(bool enabled) override;

private:
    // Not owned: the bridge neither copies the model nor manages its lifetime.
    AppModel &m_model;
};

} // namespace ostrel
