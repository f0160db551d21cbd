/*
 * Checks that applyContentFont gives the content font to each menu item that shows a clip, at
 * every depth of the paged history menu, while separators, group items and the actions offered for
 * one clip keep their own font.
 */
#include "app/shell/menus/NativeMenus.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

TEST(NativeMenusContentFont, ClipItemsOfEveryLevelTakeTheFontAndOtherItemsKeepTheirs)
{
    MenuContent content;
    for (int n = 0; n < 45; ++n) {
        Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("test"));
        // Distinct use times, falling with n, spread the 45 clips over the top level and the
        // earlier groups, so the font has to reach nested menus.
        clip.usedAt = Timestamp{double(1000 - n)};
        content.clips.append(clip);
    }
    std::unique_ptr<QMenu> menu(NativeMenus::makeNativeHistoryItemsMenu(content));
    QFont font(QStringLiteral("Noto Serif"));
    font.setPointSizeF(16);
    NativeMenus::applyContentFont(menu.get(), font);
    int clipItems = 0;
    std::function<void(QMenu *)> visit = [&](QMenu *m) {
        for (QAction *action : m->actions()) {
            if (action->menu()) {
                Q_EMIT action->menu()->aboutToShow(); // a group's items are made when it opens
                visit(action->menu());
                continue;
            }
            if (action->isSeparator())
                continue;
            // An item counts as a clip item when its command is itemPaste; a total of 45 shows
            // that every group was opened and every clip reached.
            const bool clipItem = NativeMenus::command(action) == MenuCommand::itemPaste;
            clipItems += clipItem ? 1 : 0;
            EXPECT_EQ(action->font() == font, clipItem) << action->text().toStdString();
        }
    };
    visit(menu.get());
    EXPECT_EQ(clipItems, 45);

    // The actions of one clip are labels, not content.
    std::unique_ptr<QMenu> actions(NativeMenus::makeItemActionsMenu(content.clips.first()));
    // Every item in this menu also carries the clip, yet none of them may take the content font.
    NativeMenus::applyContentFont(actions.get(), font);
    for (QAction *action : actions->actions())
        EXPECT_NE(action->font(), font);
}

} // namespace
