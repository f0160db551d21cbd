/*
 * Writes UUIDs upper-case and hyphenated without braces, and reads back only that 36-character
 * layout, checking each character before QUuid parses it.
 */
#include "core/common/Uuid.h"

namespace ostrel::uuid {

QString text(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parse(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        // Hyphens sit at 8, 13, 18 and 23 (the 8-4-4-4-12 layout); braces, spaces or other
        // characters fail.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace ostrel::uuid
