/*
 * Tests the NativeMenus builders against MenuContent. The history menu shows the newest clips at
 * its top and pages older ones into nested groups that fill only when about to show. Templates are
 * paged by folder and within a folder. The status menu's items, enabled states and key texts
 * follow the content. command(), actionClip() and clipTitle() are also checked on their own. Menus
 * are built directly and aboutToShow is emitted by hand; a menu is popped up only where key events
 * must reach it.
 */
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/menus/MenuTexts.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

// usedAt decides the history order, and the text "clip n" makes each item easy to find in a list
// of texts.
Clip historyClip(int n, double usedAt)
{
    Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("test"));
    clip.usedAt = Timestamp{usedAt};
    return clip;
}

Clip templateClip(const QString &name, const QString &folder)
{
    Clip clip = Clip::fromText(QStringLiteral("body of ") + name, QStringLiteral("test"));
    clip.isTemplate = true;
    clip.name = name;
    clip.folder = folder;
    return clip;
}

// Separators become an em dash, so a whole menu can be compared as a single list of strings.
QStringList texts(const QMenu *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return result;
}

// Matches the full text, including any tab and key glyphs, and returns the first match or null.
QAction *item(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The submenu of an item, as the menu shows it (a submenu fills itself when
// it is about to show).
QMenu *submenu(const QMenu *menu, const QString &text)
{
    QAction *action = item(menu, text);
    // A missing item or an item without a submenu gives null, and no signal is emitted.
    QMenu *found = action ? action->menu() : nullptr;
    if (found)
        Q_EMIT found->aboutToShow();
    return found;
}

} // namespace

// With use times 1001 to 1045, clip 45 is newest. The top level holds 20 clips (45 down to 26), a
// separator and the earlier item, 22 in all. The remaining 25 fall into one group of ranks 21 to
// 40 and one of ranks 41 to 45, which holds clips 5 to 1.
TEST(NativeMenus, FortyFiveClipsShowTheNewestTwentyAndEarlierGroups)
{
    MenuContent content;
    // Model order is oldest first here; the menu sorts by use, newest first.
    for (int n = 1; n <= 45; ++n)
        content.clips.append(historyClip(n, 1000 + n));
    // The template is in clips too, but the history menu leaves it out, so the counts below still
    // come to 45.
    content.clips.append(templateClip(QStringLiteral("T"), QStringLiteral("未分類")));
    std::unique_ptr<QMenu> menu(NativeMenus::makeNativeHistoryItemsMenu(content));
    const QStringList items = texts(menu.get());
    ASSERT_EQ(items.size(), 22);
    EXPECT_EQ(items.first(), QStringLiteral("clip 45"));
    EXPECT_EQ(items.at(19), QStringLiteral("clip 26"));
    EXPECT_EQ(items.at(20), QStringLiteral("—"));
    EXPECT_EQ(items.at(21), MenuTexts::earlierHistoryItem);
    QMenu *earlier = submenu(menu.get(), MenuTexts::earlierHistoryItem);
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(texts(earlier), (QStringList{QStringLiteral("21–40件"), QStringLiteral("41–45件")}));
    QMenu *last = submenu(earlier, QStringLiteral("41–45件"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(texts(last),
              (QStringList{QStringLiteral("clip 5"), QStringLiteral("clip 4"), QStringLiteral("clip 3"),
                           QStringLiteral("clip 2"), QStringLiteral("clip 1")}));
    // Every clip item pastes the clip it stands for.
    QAction *first = menu->actions().first();
    EXPECT_EQ(NativeMenus::command(first), MenuCommand::itemPaste);
    EXPECT_EQ(NativeMenus::actionClip(first, content.clips)->text, QStringLiteral("clip 45"));
    // The item's data is the clip's id in upper case without braces, which is how the item stays
    // tied to its clip.
    EXPECT_EQ(first->data().toString(), content.clips.at(44).id.toString(QUuid::WithoutBraces).toUpper());
}

// 10000 clips: 20 at the top, and the other 9980 fall into 499 groups of 20. Group 1 covers ranks
// 41 to 60; with use time n, rank 41 is clip 10000 − 40 = 9960.
TEST(NativeMenus, EarlierGroupsAreBuiltOnlyWhenTheyAreAboutToShow)
{
    MenuContent content;
    for (int n = 1; n <= 10000; ++n)
        content.clips.append(historyClip(n, n));
    std::unique_ptr<QMenu> menu(NativeMenus::makeNativeHistoryItemsMenu(content));
    EXPECT_EQ(texts(menu.get()).size(), 22);
    QMenu *earlier = item(menu.get(), MenuTexts::earlierHistoryItem)->menu();
    ASSERT_NE(earlier, nullptr);
    EXPECT_TRUE(earlier->actions().isEmpty()) << "the 499 earlier groups are made before anyone looks at them";
    Q_EMIT earlier->aboutToShow();
    ASSERT_EQ(earlier->actions().size(), 499);
    QMenu *group = earlier->actions().at(1)->menu();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->actions().isEmpty());
    Q_EMIT group->aboutToShow();
    EXPECT_EQ(texts(group).first(), QStringLiteral("clip 9960"));
    EXPECT_EQ(group->actions().size(), 20);
    // Showing it again adds nothing.
    Q_EMIT earlier->aboutToShow();
    Q_EMIT group->aboutToShow();
    EXPECT_EQ(earlier->actions().size(), 499);
    EXPECT_EQ(group->actions().size(), 20);
}

// Twenty clips fit the default group size, so there is no separator and no earlier item. With a
// size of 5 the top has 5 + 2 = 7 entries, and the other 15 clips make 3 groups. With no clips
// there is a single disabled noHistory item.
TEST(NativeMenus, GroupSizeAndSingleGroup)
{
    MenuContent content;
    for (int n = 1; n <= 20; ++n)
        content.clips.append(historyClip(n, 0)); // equal times keep the model order
    std::unique_ptr<QMenu> single(NativeMenus::makeNativeHistoryItemsMenu(content));
    EXPECT_EQ(texts(single.get()).size(), 20);
    EXPECT_EQ(texts(single.get()).first(), QStringLiteral("clip 1"));
    content.historyGroupSize = 5;
    std::unique_ptr<QMenu> paged(NativeMenus::makeNativeHistoryItemsMenu(content));
    EXPECT_EQ(texts(paged.get()).size(), 7);
    EXPECT_EQ(texts(submenu(paged.get(), MenuTexts::earlierHistoryItem)).size(), 3);
    content.clips.clear();
    std::unique_ptr<QMenu> empty(NativeMenus::makeNativeHistoryItemsMenu(content));
    ASSERT_EQ(texts(empty.get()), QStringList{MenuTexts::noHistory});
    EXPECT_FALSE(empty->actions().first()->isEnabled());
}

// F1 holds 25 templates and each other folder one. The menu has three items ahead of the folders,
// then a page of ten folders labelled with their counts, then a next-folders item that leads to
// F11. F1's templates are paged ten at a time plus a next item: 11, 11, then the last 5.
TEST(NativeMenus, ElevenFoldersAndTwentyFiveTemplatesArePaged)
{
    MenuContent content;
    for (int f = 1; f <= 11; ++f) {
        const QString folder = QStringLiteral("F%1").arg(f);
        content.folders << folder;
        const int count = f == 1 ? 25 : 1;
        for (int t = 1; t <= count; ++t)
            content.templates << templateClip(QStringLiteral("%1-%2").arg(folder).arg(t), folder);
    }
    std::unique_ptr<QMenu> menu(NativeMenus::makeTemplatesShortcutMenu(content));
    const QStringList items = texts(menu.get());
    ASSERT_EQ(items.size(), 3 + 10 + 1);
    EXPECT_EQ(items.at(3), QStringLiteral("F1（25件）"));
    EXPECT_EQ(items.at(12), QStringLiteral("F10（1件）"));
    EXPECT_EQ(items.last(), MenuTexts::nextFoldersItem);
    EXPECT_EQ(texts(submenu(menu.get(), MenuTexts::nextFoldersItem)), QStringList{QStringLiteral("F11（1件）")});

    QMenu *big = submenu(menu.get(), QStringLiteral("F1（25件）"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(texts(big).size(), 11);
    EXPECT_EQ(texts(big).first(), QStringLiteral("F1-1"));
    QMenu *second = submenu(big, MenuTexts::nextTemplatesItem);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(texts(second).size(), 11);
    EXPECT_EQ(texts(second).first(), QStringLiteral("F1-11"));
    QMenu *third = submenu(second, MenuTexts::nextTemplatesItem);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(texts(third),
              (QStringList{QStringLiteral("F1-21"), QStringLiteral("F1-22"), QStringLiteral("F1-23"),
                           QStringLiteral("F1-24"), QStringLiteral("F1-25")}));
}

// Only F2 and F12 hold templates. Empty folders are not shown, yet they fill page slots, so F1 to
// F10 make the first page showing only F2, and F12 moves to the next page.
TEST(NativeMenus, EmptyFoldersStillCountTowardsAPage)
{
    MenuContent content;
    for (int f = 1; f <= 12; ++f)
        content.folders << QStringLiteral("F%1").arg(f);
    content.templates << templateClip(QStringLiteral("a"), QStringLiteral("F2"))
                      << templateClip(QStringLiteral("b"), QStringLiteral("F12"));
    std::unique_ptr<QMenu> menu(new QMenu);
    NativeMenus::appendTemplateItems(content, menu.get());
    EXPECT_EQ(texts(menu.get()), (QStringList{QStringLiteral("F2（1件）"), MenuTexts::nextFoldersItem}));
    EXPECT_EQ(texts(submenu(menu.get(), MenuTexts::nextFoldersItem)), QStringList{QStringLiteral("F12（1件）")});
}

// With empty content, reset history is disabled and the templates submenu holds only the
// noTemplates placeholder.
TEST(NativeMenus, StatusMenuItemsAndTheirStates)
{
    MenuContent content;
    std::unique_ptr<QMenu> empty(NativeMenus::makeStatusMenu(content));
    // The menu's own keys are shown in the glyph form of the global hot keys.
    const QString openHistory = MenuTexts::openHistory + QStringLiteral("\t⌃F");
    const QString settings = MenuTexts::settings + QStringLiteral("\t⌃,");
    EXPECT_EQ(
        texts(empty.get()),
        (QStringList{openHistory, MenuTexts::openTemplates, MenuTexts::newTemplate, QStringLiteral("—"),
                     MenuTexts::history, MenuTexts::pasteFromTemplates(0), MenuTexts::resetHistory, QStringLiteral("—"),
                     MenuTexts::captureText, MenuTexts::captureQR, MenuTexts::captureColor, MenuTexts::captureImage,
                     QStringLiteral("—"), settings, QStringLiteral("Ostrelを終了\t⌃Q")}));
    EXPECT_FALSE(item(empty.get(), MenuTexts::resetHistory)->isEnabled());
    EXPECT_EQ(texts(submenu(empty.get(), MenuTexts::pasteFromTemplates(0))), QStringList{MenuTexts::noTemplates});
    EXPECT_EQ(item(empty.get(), openHistory)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(item(empty.get(), settings)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The QR item has no key of this menu's own: it shows the global hot key (below).
    EXPECT_TRUE(item(empty.get(), MenuTexts::captureQR)->shortcut().isEmpty());

    content.clips << historyClip(1, 1);
    // While busy, capture text and QR are disabled but colour stays enabled; one clip is enough to
    // enable reset history. The Updates given here produce a disabled item naming version 1.2.
    content.busy = true;
    content.updates = MenuContent::Updates{false, QStringLiteral("1.2")};
    std::unique_ptr<QMenu> busy(NativeMenus::makeStatusMenu(content));
    EXPECT_TRUE(item(busy.get(), MenuTexts::resetHistory)->isEnabled());
    EXPECT_FALSE(item(busy.get(), MenuTexts::captureText)->isEnabled());
    EXPECT_FALSE(item(busy.get(), MenuTexts::captureQR)->isEnabled());
    EXPECT_TRUE(item(busy.get(), MenuTexts::captureColor)->isEnabled());
    QAction *update = item(busy.get(), MenuTexts::updateAvailable(QStringLiteral("1.2")));
    ASSERT_NE(update, nullptr);
    EXPECT_FALSE(update->isEnabled());

    content.busy = false;
    // With OCR turned off, capture text stays disabled even when nothing is busy, and these
    // Updates produce an enabled checkForUpdates item.
    content.ocrEnabled = false;
    content.updates = MenuContent::Updates{true, std::nullopt};
    std::unique_ptr<QMenu> idle(NativeMenus::makeStatusMenu(content));
    EXPECT_FALSE(item(idle.get(), MenuTexts::captureText)->isEnabled());
    EXPECT_TRUE(item(idle.get(), MenuTexts::captureQR)->isEnabled());
    EXPECT_TRUE(item(idle.get(), MenuTexts::checkForUpdates)->isEnabled());
}

// Titles come from the first non-blank line, with its leading spaces kept, and are cut at 28
// user-visible characters with an ellipsis added. The kana string is 30 characters long, so its
// title keeps the first 28, ending at ふ.
TEST(NativeMenus, TitlesAreCutAtTwentyEightCharacters)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one character of several code points
    struct Case {
        QString text;
        QString title;
    } cases[] = {
        {QString(28, QLatin1Char('a')), QString(28, QLatin1Char('a'))},
        {QString(29, QLatin1Char('a')), QString(28, QLatin1Char('a')) + QStringLiteral("…")},
        {family.repeated(28), family.repeated(28)},
        {family.repeated(30), family.repeated(28) + QStringLiteral("…")},
        {QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ"),
         QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふ…")},
        {QStringLiteral("\n\n  second line is the title\nthird"), QStringLiteral("  second line is the title")},
        {QStringLiteral("\r\n\r\nCRLF\r\nnext"), QStringLiteral("CRLF")},
        // Long texts are measured in a bounded prefix, with the same result.
        {QString(200000, QLatin1Char('x')), QString(28, QLatin1Char('x')) + QStringLiteral("…")},
        {QString(509, QLatin1Char('\n')) + QStringLiteral("short"), QStringLiteral("short")},
        // A character that straddles the end of the prefix.
        {QString(20, QLatin1Char('a')) + family.repeated(100),
         QString(20, QLatin1Char('a')) + family.repeated(8) + QStringLiteral("…")},
        // Characters longer than any prefix: one letter with 600 combining marks, twice.
        {(QStringLiteral("e") + QString(600, QChar(0x0301))).repeated(2),
         (QStringLiteral("e") + QString(600, QChar(0x0301))).repeated(2)},
        {(QStringLiteral("e") + QString(300, QChar(0x0301))).repeated(30),
         (QStringLiteral("e") + QString(300, QChar(0x0301))).repeated(28) + QStringLiteral("…")},
    };
    // The text's first 40 code units are printed on failure to identify the case.
    for (const Case &c : cases)
        EXPECT_EQ(NativeMenus::clipTitle(Clip::fromText(c.text, QString())), c.title) << c.text.left(40).toStdString();
    Clip named = Clip::fromText(QStringLiteral("body"), QString());
    // A name takes the place of the text and is cut by the same rule.
    named.name = QString(40, QChar(0x3042));
    EXPECT_EQ(NativeMenus::clipTitle(named), QString(28, QChar(0x3042)) + QStringLiteral("…"));
    Clip blank = Clip::fromText(QStringLiteral("\n \n"), QString());
    // A text of newlines only has no line to show, and the title falls back to the clip's own
    // title().
    blank.text = QStringLiteral("\n\n");
    EXPECT_EQ(NativeMenus::clipTitle(blank), blank.title());

    Clip svg = Clip::fromText(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"), QString());
    // SVG markup is shown as the svgImage label unless the clip has a name.
    EXPECT_EQ(NativeMenus::clipTitle(svg), MenuTexts::svgImage);
    svg.name = QStringLiteral("ロゴ");
    EXPECT_EQ(NativeMenus::clipTitle(svg), QStringLiteral("ロゴ"));

    // An ampersand stays an ampersand in the menu.
    MenuContent content;
    content.clips << Clip::fromText(QStringLiteral("A & B\tC"), QString());
    std::unique_ptr<QMenu> menu(NativeMenus::makeNativeHistoryItemsMenu(content));
    // The ampersand is doubled so the menu shows it instead of taking it as a mnemonic, and the
    // tab becomes a space so it is not read as the start of key text.
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("A && B C"));
}

// actionClip() looks up the item's id in the list it is given, so a clip removed since the menu
// was built yields nullopt; an action with no data, or with data that is not an id, yields nullopt
// as well.
TEST(NativeMenus, AnItemWhoseClipIsGoneDoesNothing)
{
    MenuContent content;
    content.clips << historyClip(1, 1) << historyClip(2, 2);
    std::unique_ptr<QMenu> menu(NativeMenus::makeNativeHistoryItemsMenu(content));
    QAction *newest = menu->actions().first();
    EXPECT_TRUE(NativeMenus::actionClip(newest, content.clips).has_value());
    content.clips.removeLast();
    EXPECT_FALSE(NativeMenus::actionClip(newest, content.clips).has_value());
    QAction plain(QStringLiteral("x"));
    EXPECT_FALSE(NativeMenus::actionClip(&plain, content.clips).has_value());
    plain.setData(42);
    EXPECT_FALSE(NativeMenus::actionClip(&plain, content.clips).has_value());
}

TEST(NativeMenus, ItemActionsMenuCarriesTheSelectedClip)
{
    const Clip clip = historyClip(7, 7);
    // All four items carry the clip they were built for, and each maps to its own command.
    std::unique_ptr<QMenu> menu(NativeMenus::makeItemActionsMenu(clip));
    EXPECT_EQ(texts(menu.get()),
              (QStringList{MenuTexts::paste, MenuTexts::copy, MenuTexts::preview, MenuTexts::saveTemplate}));
    const MenuCommand expected[]
        = {MenuCommand::itemPaste, MenuCommand::itemCopy, MenuCommand::itemPreview, MenuCommand::itemTemplate};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(NativeMenus::command(menu->actions().at(i)), expected[i]);
        EXPECT_EQ(NativeMenus::actionClip(menu->actions().at(i), {clip})->id, clip.id);
    }
}

// The capture items show the global hot keys registered now, in the glyph form
// of the shortcuts page, and the open menu answers those chords.
TEST(NativeMenus, CaptureItemsShowTheirGlobalHotKeys)
{
    // Modifier masks of MenuHotKey, named by the glyphs the expected texts show for them.
    constexpr quint32 command = 0x100, shift = 0x200, option = 0x800, control = 0x1000;
    struct Case {
        const char *name;
        QMap<MenuCommand, MenuHotKey> hotKeys;
        QStringList captureTexts;
    };
    const QString tab = QStringLiteral("\t");
    const Case cases[] = {
        {"defaults",
         {{MenuCommand::ocr, {19, command | shift}}, {MenuCommand::qr, {18, command | shift}}},
         {MenuTexts::captureText + tab + QStringLiteral("⇧⌘2"), MenuTexts::captureQR + tab + QStringLiteral("⇧⌘1"),
          MenuTexts::captureColor, MenuTexts::captureImage}},
        {"re-recorded, and colour and image given keys",
         {{MenuCommand::ocr, {12, control | option}},
          {MenuCommand::qr, {18, command | shift}},
          {MenuCommand::color, {8, command | option | shift}},
          {MenuCommand::image, {21, command | shift}}},
         {MenuTexts::captureText + tab + QStringLiteral("⌃⌥Q"), MenuTexts::captureQR + tab + QStringLiteral("⇧⌘1"),
          MenuTexts::captureColor + tab + QStringLiteral("⌥⇧⌘C"),
          MenuTexts::captureImage + tab + QStringLiteral("⇧⌘4")}},
        {"none registered",
         {},
         {MenuTexts::captureText, MenuTexts::captureQR, MenuTexts::captureColor, MenuTexts::captureImage}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuContent content;
        content.hotKeys = c.hotKeys;
        std::unique_ptr<QMenu> menu(NativeMenus::makeStatusMenu(content));
        const QStringList all = texts(menu.get());
        // The capture items are the four entries after the separator that follows resetHistory.
        const qsizetype first = all.indexOf(QStringLiteral("—"), all.indexOf(MenuTexts::resetHistory)) + 1;
        EXPECT_EQ(all.mid(first, 4), c.captureTexts);
    }
}

TEST(NativeMenus, TheOpenMenuAnswersTheHotKeyItShows)
{
    MenuContent content;
    content.hotKeys.insert(MenuCommand::qr, MenuHotKey{18, 0x100 | 0x200}); // ⇧⌘1
    std::unique_ptr<QMenu> menu(NativeMenus::makeStatusMenu(content));
    MenuCommand chosen = MenuCommand::none;
    QObject::connect(menu.get(), &QMenu::triggered, [&](QAction *action) { chosen = NativeMenus::command(action); });
    menu->popup(QPoint(0, 0));
    // Super+Shift+1 on a US keyboard: the key is "!", its keysym 0x21.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Exclam, Qt::MetaModifier | Qt::ShiftModifier, 10, 0x21, 0);
    // sendEvent delivers the event at once, so the menu must already have been triggered by the
    // time it returns.
    QCoreApplication::sendEvent(menu.get(), &press);
    EXPECT_EQ(chosen, MenuCommand::qr);
    menu->hide();

    // A new menu, since the first one was hidden after its item was triggered.
    std::unique_ptr<QMenu> again(NativeMenus::makeStatusMenu(content));
    chosen = MenuCommand::none;
    QObject::connect(again.get(), &QMenu::triggered, [&](QAction *action) { chosen = NativeMenus::command(action); });
    again->popup(QPoint(0, 0));
    // Ctrl+Shift+1 is not the hot key.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, 10, 0x21, 0);
    QCoreApplication::sendEvent(again.get(), &control);
    EXPECT_EQ(chosen, MenuCommand::none);
    // Ctrl+F is the open-history item's own key, so it is still answered.
    QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, 41, 0x66, 0);
    QCoreApplication::sendEvent(again.get(), &find);
    EXPECT_EQ(chosen, MenuCommand::showHistory);
}

// An item's key equivalent is the open menu's, even when its action also
// answers those keys in a window: the menu takes the shortcut and closes with
// the item as the choice.
TEST(NativeMenus, TheOpenMenuTakesItsItemsKeysBeforeTheWindowShortcuts)
{
    QAction settings;
    // setUpCommandItem gives the action its key; the lookup then hands this very action to the
    // status menu, so one action answers both in a window and in the menu.
    NativeMenus::setUpCommandItem(&settings, MenuCommand::settings, MenuContent());
    EXPECT_EQ(settings.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    const auto lookup = [&](MenuCommand command) { return command == MenuCommand::settings ? &settings : nullptr; };
    std::unique_ptr<QMenu> menu(NativeMenus::makeStatusMenu(MenuContent(), lookup));
    ASSERT_TRUE(menu->actions().contains(&settings));
    MenuCommand chosen = MenuCommand::none;
    QObject::connect(menu.get(), &QMenu::triggered, [&](QAction *action) { chosen = NativeMenus::command(action); });
    menu->popup(QPoint(0, 0));
    QKeyEvent other(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier);
    other.ignore(); // as the shortcut map sends it
    QCoreApplication::sendEvent(menu.get(), &other);
    // A key that no item uses is left for the window shortcuts.
    EXPECT_FALSE(other.isAccepted());
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Comma, Qt::ControlModifier);
    override.ignore();
    QCoreApplication::sendEvent(menu.get(), &override);
    // Accepting the override for the item's key keeps the window shortcut from firing, so the key
    // press reaches the menu and chooses the item.
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier);
    QCoreApplication::sendEvent(menu.get(), &press);
    EXPECT_EQ(chosen, MenuCommand::settings);
    menu->hide();
}
