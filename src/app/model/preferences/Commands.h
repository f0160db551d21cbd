#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <span>

namespace ostrel {

// Everything the user can start from a menu, a global hot key or the palette:
// the one list they share. The shell holds one action per command
// (CommandActions) that runs it.
enum class Command {
    none,
    itemPaste,
    itemCopy,
    itemPreview,
    itemTemplate,
    showHistory, // the settings window's history page
    templates, // the template manager
    newTemplate,
    historyMenu, // the history pop-up menu
    templatesMenu, // the templates pop-up menu
    ocr,
    qr,
    color,
    image,
    settings,
    resetHistory,
    checkForUpdates,
    quit,
    // The storage notice that stands in the history while the store is closed.
    storageStatus,
};

namespace Commands {

// The dynamic property of a command's action that holds the global hot key
// shown beside it ("⌥⌘C"; empty without one).
inline constexpr const char *hotKeyTextProperty = "ostrelHotKeyText";

// A command a global hot key can start, with the name its binding is stored
// under in the preferences ("history", "templates", "ocr", "qr", "color", "image").
struct HotKey {
    Command command;
    QStringView name;
    bool shownInMenus; // the menus show the chord beside the command's item
};

// The hot-key commands in their registration order: a hot key's id is its
// position here plus one.
std::span<const HotKey> hotKeys();
// The stored names of hotKeys(), in the same order.
const QStringList &hotKeyNames();
// The command of a stored hot-key name, or none for an unknown name.
std::optional<Command> forHotKey(QStringView name);
// The stored hot-key name of a command, or none when no hot key starts it.
std::optional<QString> hotKeyName(Command command);

} // namespace Commands
} // namespace ostrel
