#pragma once

#include <QString>

#include <optional>

namespace ostrel::BuildInfo {

// The build's own values (CMake cache variables); nothing when a value is empty.
std::optional<QString> version();
std::optional<QString> buildNumber();
std::optional<QString> downloadPage();
QString updateFeed();
QString updatePublicKey();

} // namespace ostrel::BuildInfo
