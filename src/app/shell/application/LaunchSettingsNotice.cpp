#include "app/shell/application/LaunchSettingsNotice.h"

#include "app/model/appmodel/PreferenceState.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/ShellTexts.h"

namespace ostrel {

namespace {

QString reasonText(SettingsStore::Unread reason)
{
    switch (reason) {
    case SettingsStore::Unread::linkLeadsNowhere: return ShellTexts::settingsLinkLeadsNowhere;
    case SettingsStore::Unread::otherOwner: return ShellTexts::settingsOfAnotherUser;
    case SettingsStore::Unread::notOwnFile: return ShellTexts::settingsNotOwnFile;
    case SettingsStore::Unread::fileUnreadable: return ShellTexts::settingsFileUnreadable;
    case SettingsStore::Unread::recordUnreadable: return ShellTexts::settingsRecordUnreadable;
    }
    return ShellTexts::settingsFileUnreadable;
}

} // namespace

std::optional<QString> launchSettingsNotice(const PreferenceState &preferences, const SettingsStore *store)
{
    const bool inMemory = store && store->refused().has_value();
    if (const std::optional<SettingsStore::Unread> unread = preferences.unreadAtStart()) {
        QString text = ShellTexts::settingsUnread.arg(reasonText(*unread));
        // Kept in memory, or a file that cannot be read cannot be written either.
        if (inMemory || *unread == SettingsStore::Unread::fileUnreadable)
            text += ShellTexts::settingsChangesNotSaved;
        return text;
    }
    if (preferences.limitsStandIn())
        return ShellTexts::limitsStillStandIn;
    if (inMemory)
        return ShellTexts::settingsInMemory;
    return std::nullopt;
}

} // namespace ostrel
