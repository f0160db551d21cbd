#pragma once

#include <cstdlib>
#include <memory>

namespace ostrel {

// An XCB reply (or event, or error), freed with std::free when it goes.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of `value` (null when the request failed).
template <typename T>
XcbReply<T> xcbReply(T *value)
{
    return XcbReply<T>(value, &std::free);
}

} // namespace ostrel
