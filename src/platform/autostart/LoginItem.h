#pragma once

#include <QString>

#include <optional>

namespace ostrel {

// Whether the application starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Reads the real state afresh.
    virtual bool isEnabled() const = 0;
    // Turns starting at login on or off: nothing on success, else why not (Japanese).
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

} // namespace ostrel
