#pragma once

#include <QString>

#include <optional>

namespace ostrel {

class PreferenceState;
class SettingsStore;

// What the launch tells the user about their stored settings: that they could
// not be read and why, that default settings are in use for this run and that
// the history's limits delete nothing until the user sets them (or, on a later
// start, that the limits still stand in); or that changes are kept in memory
// only. Nothing when the settings were read and are stored as usual.
std::optional<QString> launchSettingsNotice(const PreferenceState &preferences, const SettingsStore *store);

} // namespace ostrel
