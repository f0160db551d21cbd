/*
 * Joins the line texts with a line feed or a space; a result with no lines gives an empty string.
 */
#include "core/recognition/TextResult.h"

namespace ostrel {

QString TextResult::joined(bool preserveLines) const
{
    QStringList texts;
    texts.reserve(lines.size());
    for (const Line &line : lines)
        texts.append(line.text);
    return texts.join(preserveLines ? QStringLiteral("\n") : QStringLiteral(" "));
}

} // namespace ostrel
