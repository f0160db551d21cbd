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
    case SettingsStore::Unread::settingsMissing: return ShellTexts::settingsMissing;
    case SettingsStore::Unread::fileMalformed: return ShellTexts::settingsFileMalformed;
    }
    return ShellTexts::settingsFileUnreadable;
}

} // namespace

std::optional<QString> launchSettingsNotice(const PreferenceState &preferences, const SettingsStore *store)
{
    // A place refused, a file that could not be read or is malformed: left as it is.
    const bool inMemory = store && store->keepsInMemory();
    // Settings that are not there beside a store still closed: whether they
    // are a first start's is not known yet, so nothing is said of them.
    const bool known = !preferences.awaitingHistory();
    const std::optional<SettingsStore::Unread> unread = preferences.unreadAtStart();
    if (unread && known) {
        QString text = ShellTexts::settingsUnread.arg(reasonText(*unread));
        if (inMemory)
            text += ShellTexts::settingsChangesNotSaved;
        return text;
    }
    if (preferences.limitsStandIn() && known)
        return ShellTexts::limitsStillStandIn;
    if (inMemory)
        return ShellTexts::settingsInMemory;
    return std::nullopt;
}

} // namespace ostrel
