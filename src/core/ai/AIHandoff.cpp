/*
 * Builds the hand-off prompt from the trimmed instruction, the fixed head, the unchanged input and
 * the tail.
 */
#include "core/ai/AIHandoff.h"

#include "core/ai/AITexts.h"
#include "core/common/Text.h"

namespace ostrel::AIHandoff {

QString prompt(const QString &input, const QString &instruction)
{
    return text::trimmed(instruction) + AITexts::promptHead + input + AITexts::promptTail;
}

} // namespace ostrel::AIHandoff
