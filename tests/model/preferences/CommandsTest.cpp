/*
 * Checks the table Commands keeps of hot keys: each entry's command, menu flag and name match a
 * fixed list of six in order, name and command map to each other both ways, anything outside the
 * table gives nullopt, and every default key binding is named by a hot key.
 */
#include "app/model/preferences/Commands.h"
#include "app/model/preferences/KeyBinding.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(Commands, EveryHotKeyNameStandsForOneCommandAndBack)
{
    struct Case {
        const char16_t *name;
        Command command;
        bool shownInMenus;
    };
    const Case cases[] = {
        {u"history", Command::historyMenu, false},
        {u"templates", Command::templatesMenu, false},
        {u"ocr", Command::ocr, true},
        {u"qr", Command::qr, true},
        {u"color", Command::color, true},
        {u"image", Command::image, true},
    };
    // Checking the size first keeps the loop's indexing within hotKeys() and makes an added or
    // removed entry fail here.
    ASSERT_EQ(Commands::hotKeys().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        // The order is the registration order: a hot key's id is its position plus one.
        EXPECT_EQ(Commands::hotKeys()[i].command, c.command);
        EXPECT_EQ(Commands::hotKeys()[i].shownInMenus, c.shownInMenus);
        EXPECT_EQ(Commands::hotKeyNames().at(qsizetype(i)), name);
        EXPECT_EQ(Commands::forHotKey(name), c.command);
        EXPECT_EQ(Commands::hotKeyName(c.command), std::optional<QString>(name));
    }
}

TEST(Commands, UnknownNamesAndCommandsWithoutAHotKeyGiveNothing)
{
    // The name lookup is exact: a different case, a trailing space and an empty name all miss.
    for (const QString &name :
         {QString(), QStringLiteral("History"), QStringLiteral("settings"), QStringLiteral("ocr ")})
        EXPECT_EQ(Commands::forHotKey(name), std::nullopt) << name.toStdString();
    // Commands that exist but have no hot key also give nullopt.
    for (Command command : {Command::none, Command::showHistory, Command::templates, Command::settings, Command::quit})
        EXPECT_EQ(Commands::hotKeyName(command), std::nullopt) << int(command);
}

TEST(Commands, EveryDefaultBindingBelongsToAHotKeyCommand)
{
    for (auto it = KeyBinding::defaults().cbegin(); it != KeyBinding::defaults().cend(); ++it)
        EXPECT_TRUE(Commands::forHotKey(it.key()).has_value()) << it.key().toStdString();
}

} // namespace
} // namespace ostrel
