/*
 * Maps the commands a global hot key can start to their stored names through one fixed table.
 * Every lookup is a linear scan over it, and the table's order is the registration order that
 * hot-key ids come from.
 */
#include "app/model/preferences/Commands.h"

#include <array>

namespace ostrel::Commands {

namespace {

// Order matters: each hot key's id is its position plus one, so an entry inserted in the middle
// renumbers every later key.
constexpr std::array<HotKey, 6> table{{
    {Command::historyMenu, u"history", false},
    {Command::templatesMenu, u"templates", false},
    {Command::ocr, u"ocr", true},
    {Command::qr, u"qr", true},
    {Command::color, u"color", true},
    {Command::image, u"image", true},
}};

} // namespace

std::span<const HotKey> hotKeys() { return table; }

const QStringList &hotKeyNames()
{
    // Built once on the first call and reused after that.
    static const QStringList names = [] {
        QStringList list;
        for (const HotKey &hotKey : table)
            list.append(hotKey.name.toString());
        return list;
    }();
    return names;
}

std::optional<Command> forHotKey(QStringView name)
{
    for (const HotKey &hotKey : table) {
        // The first match returns; each name appears once in the table.
        if (hotKey.name == name)
            return hotKey.command;
    }
    return std::nullopt;
}

std::optional<QString> hotKeyName(Command command)
{
    for (const HotKey &hotKey : table) {
        if (hotKey.command == command)
            return hotKey.name.toString();
    }
    return std::nullopt;
}

} // namespace ostrel::Commands
