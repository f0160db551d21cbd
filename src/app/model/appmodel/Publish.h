#pragma once

#include <QObject>

#include <utility>

namespace ostrel {

// Sets a published field of `owner` and emits its change signal when the value changed.
template <typename Owner, typename T, typename U>
void publish(Owner *owner, T &field, U &&value, void (Owner::*signal)())
{
    if (field == value)
        return;
    field = std::forward<U>(value);
    Q_EMIT(owner->*signal)();
}

} // namespace ostrel
