/*
 * Maps the two providers to their stored raw values, display names, default models and API hosts.
 * Each mapping is a two-way choice, so any value other than openai takes the anthropic side.
 */
#include "core/ai/AIProvider.h"

#include "core/ai/AITexts.h"

namespace ostrel::AIProviders {

const QList<AIProvider> &all()
{
    static const QList<AIProvider> providers{AIProvider::openai, AIProvider::anthropic};
    return providers;
}

QString rawValue(AIProvider provider)
{
    return provider == AIProvider::openai ? QStringLiteral("openai") : QStringLiteral("anthropic");
}

std::optional<AIProvider> fromRawValue(const QString &raw)
{
    // Each raw value is compared exactly: "openai" matches, while "OpenAI" or " openai" gives
    // nothing.
    for (const AIProvider provider : all()) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

QString label(AIProvider provider)
{
    return provider == AIProvider::openai ? AITexts::openaiLabel : AITexts::anthropicLabel;
}

QString shortName(AIProvider provider)
{
    return provider == AIProvider::openai ? AITexts::openaiShortName : AITexts::anthropicShortName;
}

QString defaultModel(AIProvider provider)
{
    return provider == AIProvider::openai ? QStringLiteral("gpt-5-mini") : QStringLiteral("claude-sonnet-4-6");
}

QString host(AIProvider provider)
{
    // Only the host is returned; AIWire::request adds the https scheme and the path.
    return provider == AIProvider::openai ? QStringLiteral("api.openai.com") : QStringLiteral("api.anthropic.com");
}

} // namespace ostrel::AIProviders
