#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ostrel {

// The two hosted AI services, in the order the pickers list them. The raw value
// is the stored form (settings record, key-store account).
enum class AIProvider { openai, anthropic };

namespace AIProviders {

// Every provider, in declaration order.
const QList<AIProvider> &all();
// "openai" or "anthropic".
QString rawValue(AIProvider provider);
// The provider of a raw value compared exactly; nothing for any other text.
std::optional<AIProvider> fromRawValue(const QString &raw);
// The name in pickers and headings: "GPT（OpenAI）", "Claude（Anthropic）".
QString label(AIProvider provider);
// The short name in result sources and buttons: "GPT", "Claude".
QString shortName(AIProvider provider);
// The model used when none is stored.
QString defaultModel(AIProvider provider);
// The bare host name of the provider's public API (no scheme, port or path).
QString host(AIProvider provider);

} // namespace AIProviders

} // namespace ostrel
