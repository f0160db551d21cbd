// The native menu preview check in process (offscreen, the previews' plain
// stand-ins: no web page): the status menu's structure, the row alignment, and
// the faults that must turn exactly their key false. The run with a live page
// under a real X server is in tests/app/selfcheck_menu.
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/Preferences.h"
#include "app/selfcheck/NativeMenuPreviewCheck.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PreviewPanel.h"

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace ostrel;

namespace {

// The false keys in the order of the record, as one line.
std::string falseKeys(const QJsonObject &record)
{
    return test::falseKeys(record, NativeMenuPreviewCheck::keys()).join(QLatin1Char(' ')).toStdString();
}
std::string line(const QStringList &keys) { return keys.join(QLatin1Char(' ')).toStdString(); }

// A shell whose history holds `text` (the clip the check's menu shows).
struct MenuCheck {
    test::SelfCheckShell shell;
    Clip clip;

    explicit MenuCheck(const QString &text, bool automaticPreview = true)
        : clip(Clip::fromText(text, QStringLiteral("スクロール検証")))
    {
        EXPECT_TRUE(shell.model().history().addHistory(clip, true));
        Preferences preferences = shell.model().preferences();
        preferences.linkPreview = Preferences::LinkPreview::manual;
        preferences.previewAutomatically = automaticPreview;
        shell.model().setPreferences(preferences);
    }
    MenuPresenter &menus() const { return *shell.delegate->menus(); }
    QJsonObject verify(const NativeMenuPreviewCheck::Paths &paths = NativeMenuPreviewCheck::realPaths())
    {
        return NativeMenuPreviewCheck::verify(*shell.run, clip, paths);
    }
};

const QString webAddress = QStringLiteral("http://127.0.0.1:9/scroll.html");
const QStringList webKeys{"wheelWhileNativeMenuOpen", "webExistsDuringNativeMenu", "webReadyDuringNativeMenu"};

} // namespace

TEST(NativeMenuPreviewCheck, TheRecordHasTwelveBooleansAndATableThatWantsEachTrue)
{
    EXPECT_EQ(NativeMenuPreviewCheck::keys().size(), 12);
    const QList<Expectation> table = NativeMenuPreviewCheck::expectations();
    ASSERT_EQ(table.size(), NativeMenuPreviewCheck::keys().size());
    for (const Expectation &expectation : table) {
        EXPECT_TRUE(NativeMenuPreviewCheck::keys().contains(expectation.key));
        EXPECT_EQ(expectation.kind, Expectation::Kind::isTrue) << expectation.key.toStdString();
    }
    EXPECT_TRUE(NativeMenuPreviewCheck::snapshots().isEmpty());
}

TEST(NativeMenuPreviewCheck, TheStatusMenuMustOpenTheHistoryFirstAndOfferRecognitionAndTheHistorySubmenu)
{
    MenuCheck check(QStringLiteral("plain"));
    const MenuContent content = check.shell.delegate->menuContent();
    struct Case {
        const char *name;
        std::function<void(QMenu *)> change;
        bool expected;
    };
    const auto actionOf = [](QMenu *menu, MenuCommand command) -> QAction * {
        for (QAction *action : menu->actions())
            if (NativeMenus::command(action) == command)
                return action;
        return nullptr;
    };
    const auto historyItem = [](QMenu *menu) -> QAction * {
        for (QAction *action : menu->actions())
            if (action->text() == MenuTexts::history)
                return action;
        return nullptr;
    };
    const Case cases[] = {
        {"the status menu", [](QMenu *) {}, true},
        {"history list not first", [&](QMenu *menu) { menu->removeAction(actionOf(menu, MenuCommand::showHistory)); },
         false},
        {"another item first, history list later",
         [&](QMenu *menu) {
             QAction *first = actionOf(menu, MenuCommand::showHistory);
             menu->removeAction(first);
             menu->addAction(first);
         },
         false},
        {"no text recognition", [&](QMenu *menu) { menu->removeAction(actionOf(menu, MenuCommand::ocr)); }, false},
        {"履歴 without its submenu", [&](QMenu *menu) { historyItem(menu)->setMenu(nullptr); }, false},
        {"no 履歴 item", [&](QMenu *menu) { historyItem(menu)->setText(QStringLiteral("履歴 ")); }, false},
        {"empty", [](QMenu *menu) { menu->clear(); }, false},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<QMenu> menu(NativeMenus::makeStatusMenu(content));
        c.change(menu.get());
        EXPECT_EQ(NativeMenuPreviewCheck::statusMenuOffersHistory(menu.get()), c.expected) << c.name;
    }
    EXPECT_FALSE(NativeMenuPreviewCheck::statusMenuOffersHistory(nullptr));
}

TEST(NativeMenuPreviewCheck, ThePreviewIsAlignedWhenEitherEdgeIsWithinOnePointOfTheRow)
{
    const QRectF row(100, 200, 300, 22);
    struct Case {
        QRectF panel;
        bool aligned;
    };
    const Case cases[] = {
        {{406, 200, 440, 450}, true}, // tops equal
        {{406, 200.9, 440, 450}, true},
        {{406, 199.1, 440, 450}, true},
        {{406, 201, 440, 450}, false}, // 1 point off is not less than 1
        {{406, 202, 440, 450}, false}, // 2 px below the row
        {{406, 222 - 450, 440, 450}, true}, // bottoms equal (the panel above, flush with the row's bottom)
        {{406, 222 - 450 + 0.5, 440, 450}, true},
        {{406, 222 - 450 - 2, 440, 450}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NativeMenuPreviewCheck::rowAligned(c.panel, row), c.aligned)
            << c.panel.top() << " " << c.panel.bottom();
}

TEST(NativeMenuPreviewCheck, AWebAddressWithoutAWebPageHoldsEveryKeyButTheWebOnesAndTheMenuClosesOverTheKeptPreview)
{
    MenuCheck check(webAddress);
    const QJsonObject record = check.verify();
    EXPECT_EQ(record.size(), 12);
    EXPECT_EQ(falseKeys(record), line(webKeys));
    // The wheel over a page not yet live closed the menu long before the tick
    // limit and left the preview open on its own.
    EXPECT_EQ(check.menus().testWheelCount(), 1);
    EXPECT_TRUE(check.menus().standaloneMenuPreview());
    EXPECT_EQ(check.menus().nativeMenu(), nullptr);
    // The test pointer is gone: the real pointer counts again.
    EXPECT_EQ(check.menus().pointer(), QPointF(QCursor::pos()));
}

TEST(NativeMenuPreviewCheck, APlainTextPreviewGetsTheWheelOnceAndTheMenuClosesAtTheTickLimit)
{
    MenuCheck check(QStringLiteral("plain text clip"));
    QElapsedTimer clock;
    clock.start();
    const QJsonObject record = check.verify();
    // 28 ticks of 0.22 s, then the 29th closes the menu.
    EXPECT_GE(clock.elapsed(), NativeMenuPreviewCheck::tickLimit * NativeMenuPreviewCheck::tickMs);
    EXPECT_EQ(falseKeys(record), line(webKeys));
    EXPECT_EQ(check.menus().testWheelCount(), 1) << "the wheel is posted once";
}

TEST(NativeMenuPreviewCheck, WithoutAutomaticPreviewsOnlyTheTimerOfTheTickKeysHolds)
{
    MenuCheck check(webAddress, false);
    const QJsonObject record = check.verify();
    EXPECT_EQ(
        falseKeys(record),
        line(QStringList{"nativeRowFound", "nativeRowAligned", "nativeMenuStayedOpenOnHover",
                         "nativePreviewLoadedOnHover", "wheelWhileNativeMenuOpen", "nativeMenuWindowDetected",
                         "webExistsDuringNativeMenu", "webReadyDuringNativeMenu", "wheelDeliveredToNativeMenuHook"}));
}

TEST(NativeMenuPreviewCheck, EachFaultTurnsExactlyItsKeyFalse)
{
    struct Mutant {
        const char *key;
        std::function<void(NativeMenuPreviewCheck::Paths &)> inject;
    };
    const Mutant mutants[] = {
        {"nativeRowAligned",
         [](NativeMenuPreviewCheck::Paths &paths) {
             // The preview placed 2 px below the row.
             paths.previewFrame
                 = [real = paths.previewFrame](MenuPresenter &menus) { return real(menus).translated(0, 2); };
         }},
        {"nativeRowFound",
         [](NativeMenuPreviewCheck::Paths &paths) {
             // The row of another clip.
             paths.hoveredRow = [real = paths.hoveredRow](MenuPresenter &menus) {
                 std::optional<MenuHoverPreview::Row> row = real(menus);
                 if (row)
                     row->id = QUuid::createUuid();
                 return row;
             };
         }},
        {"nativeMenuTrackingTimerFired",
         [](NativeMenuPreviewCheck::Paths &paths) {
             // A timer that runs from the start and keeps running after the menu closed.
             paths.runWhileShown = [](QMenu *, QTimer &timer) { timer.start(); };
         }},
        {"nativeMenuEventHookInstalled",
         [](NativeMenuPreviewCheck::Paths &paths) {
             // A hook that saw nothing.
             paths.hookEvents = [](MenuPresenter &) { return qint64(0); };
         }},
    };
    for (const Mutant &mutant : mutants) {
        MenuCheck check(webAddress);
        NativeMenuPreviewCheck::Paths paths = NativeMenuPreviewCheck::realPaths();
        mutant.inject(paths);
        const QJsonObject record = check.verify(paths);
        QStringList expected = webKeys;
        expected.append(QString::fromLatin1(mutant.key));
        QStringList got = test::falseKeys(record, NativeMenuPreviewCheck::keys());
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(line(got), line(expected)) << mutant.key;
    }
}
