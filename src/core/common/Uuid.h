#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace ostrel::uuid {

// The canonical form: 36 characters, upper case, hyphenated, no braces.
QString text(const QUuid &id);

// Only the canonical 36-character hyphenated form, hexadecimal digits of either case.
std::optional<QUuid> parse(const QString &text);

} // namespace ostrel::uuid
