#pragma once

#include "core/ai/AIProvider.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace ostrel {

// The AI feature's settings record: the provider for new jobs, the model
// identifier per provider (as typed, unvalidated) and the providers whose key
// was saved through the controller. Stored as JSON under "ai.preferences.v1".
struct AIPreferences {
    AIProvider provider = AIProvider::openai;
    QMap<QString, QString> models; // by the provider's raw value
    QSet<QString> configured; // raw values

    // The stored model exactly (even when empty), else the provider's default.
    QString model(AIProvider forProvider) const;

    QByteArray toJson() const;
    // Requires "provider" (a known raw value), "models" (an object of strings)
    // and "configured" (an array of strings); other keys are ignored. Anything
    // else: nothing.
    static std::optional<AIPreferences> fromJson(const QByteArray &json);

    friend bool operator==(const AIPreferences &, const AIPreferences &) = default;
};

} // namespace ostrel
