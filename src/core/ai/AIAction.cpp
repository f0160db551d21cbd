/*
 * Maps each AI action to its Japanese picker label and back, and builds the instruction text sent
 * for it. Labels double as raw values, so a lookup by text scans the fixed list and compares
 * labels.
 */
#include "core/ai/AIAction.h"

#include "core/ai/AITexts.h"
#include "core/common/Text.h"

namespace ostrel::AIActions {

const QList<AIAction> &all()
{
    // Function-local static, built once on the first call. Its order is the picker order, and
    // fromRawValue scans it in that order.
    static const QList<AIAction> actions{AIAction::summarize, AIAction::translate, AIAction::polish, AIAction::ocr,
                                         AIAction::custom};
    return actions;
}

QString rawValue(AIAction action)
{
    switch (action) {
    case AIAction::summarize: return AITexts::summarizeLabel;
    case AIAction::translate: return AITexts::translateLabel;
    case AIAction::polish: return AITexts::polishLabel;
    case AIAction::ocr: return AITexts::ocrLabel;
    case AIAction::custom: return AITexts::customLabel;
    }
    return {};
}

std::optional<AIAction> fromRawValue(const QString &raw)
{
    // Each label is compared exactly and with case, so "要約 " with a trailing space matches
    // nothing.
    for (const AIAction action : all()) {
        if (rawValue(action) == raw)
            return action;
    }
    return std::nullopt;
}

QString instruction(AIAction action, const QString &language, const QString &custom)
{
    switch (action) {
    case AIAction::summarize: return AITexts::summarizeInstruction;
    // The language is inserted as given, so "英語" gives translateHead + "英語" + translateTail.
    case AIAction::translate: return AITexts::translateHead + language + AITexts::translateTail;
    case AIAction::polish: return AITexts::polishInstruction;
    case AIAction::ocr: return AITexts::ocrInstruction;
    case AIAction::custom: return text::trimmed(custom);
    }
    return {};
}

} // namespace ostrel::AIActions
