#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QJsonValue>

namespace ostrel {

// A strict JSON reader for outside requests (RFC 8259, nothing more): the input
// must be valid UTF-8 without a byte-order mark, an object must not repeat a
// member name (compared after unescaping), a "\u" escape must not leave a lone
// surrogate, and nesting is limited to `maxDepth`. The top-level value must be
// an object or an array. QJsonDocument is lenient on several of these (it keeps
// one of two equal keys silently), which an exact protocol cannot accept.
class StrictJsonReader {
public:
    static inline const QString errorDomain = QStringLiteral("Ostrel.StrictJson");
    static constexpr int maxDepth = 64;

    // The parsed value, or an error (domain errorDomain, code = byte offset,
    // message = what was wrong, in English, never shown to users).
    static Result<QJsonValue> parse(const QByteArray &json);

    StrictJsonReader() = delete;
};

} // namespace ostrel
