#pragma once

#include <QString>
#include <expected>

namespace ostrel {

// A failure as a value: its domain (for example "Ostrel.Vault"), a code that is
// stable across releases, and the Japanese sentence shown to the user (empty for
// errors that are never shown, such as protocol codes).
struct Error {
    QString domain;
    int code = 0;
    QString message;

    friend bool operator==(const Error &, const Error &) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return fail(error);`.
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

} // namespace ostrel
