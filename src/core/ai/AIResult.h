#pragma once

#include <QString>

namespace ostrel {

// A finished transformation: the text (trimmed at both ends) and whether the
// service stopped at its output limit, so the text may be cut short.
struct AIResult {
    QString text;
    bool incomplete = false;

    friend bool operator==(const AIResult &, const AIResult &) = default;
};

} // namespace ostrel
