/*
 * Drives the quick palette view through the test model and reads back what it shows, finding
 * widgets by their object names. The Palette fixture builds a QuickPaletteView over
 * paletteModel(*model) only when shown() is called. So each test launches and fills the model
 * first, then shows the view, then changes palette state on the model and calls settle() before
 * reading labels, clip rows or collection rows. rows() attaches a ModelCheck to every clip list it
 * meets, and TearDown reports their failures before dropping the view. One test at the end checks
 * PaletteRow::relativeDate alone, without the fixture.
 */
#include "TestSupport.h"
#include "fixtures/EditingFixture.h"

#include "ModelCheck.h"

#include "app/shell/application/ViewParts.h"
#include "app/views/palette/PaletteClipList.h"
#include "app/views/palette/PaletteCollectionList.h"
#include "app/views/palette/PaletteRow.h"
#include "app/views/palette/QuickPaletteView.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

namespace ostrel::test {
namespace {

class Palette : public EditingFixture {
protected:
    // Replaces any earlier view, so widget and list pointers taken before a second call belong to
    // the destroyed view. The fixed size decides how many rows fit in the viewport, which the
    // tests with a group of 50 rely on to overflow it.
    QuickPaletteView &shown()
    {
        view = std::make_unique<QuickPaletteView>(paletteModel(*model));
        view->resize(360, 560);
        view->show();
        settle();
        return *view;
    }
    // Two passes, so that events posted while the first pass is handled also run before the test
    // reads the widgets.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        // Searches the whole child tree of the current view. It gives null when no child has that
        // name or the child is not a T, and it needs shown() to have run first.
        return view->findChild<T *>(name);
    }
    QString text(const char *name) const
    {
        const auto *label = find<QLabel>(QString::fromUtf8(name));
        // A missing label yields a marker text rather than null, so a comparison on it fails with
        // a readable value instead of crashing.
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The clip list, while it shows.
    PaletteClipList *clipList() const
    {
        auto *list = find<PaletteClipList>(QStringLiteral("paletteScroll"));
        // isVisibleTo(view) rather than isVisible(), so a list that the palette's state hides
        // counts as absent even though the child widget still exists.
        return list && list->isVisibleTo(view.get()) ? list : nullptr;
    }
    // The group or folder list, while it shows.
    PaletteCollectionList *collections() const
    {
        auto *list = find<PaletteCollectionList>(QStringLiteral("paletteCollections"));
        return list && list->isVisibleTo(view.get()) ? list : nullptr;
    }
    // The group or folder rows shown: each title, and its count after a space when it has one.
    QStringList collectionRows() const
    {
        QStringList shown;
        if (PaletteCollectionList *list = collections()) {
            for (int row = 0; row < list->rows().rowCount(); ++row) {
                const QModelIndex index = list->rows().index(row);
                const QVariant count = index.data(PaletteCollectionModel::CountRole);
                // The count is appended only when CountRole holds a value, so a row without one
                // shows its title alone. For example, the 仕事 folder holding 12 templates reads "仕事
                // 12".
                shown.append(index.data().toString() + (count.isValid() ? u' ' + count.toString() : QString()));
            }
        }
        return shown;
    }
    // Moves the pointer over a row of the group or folder list.
    void pointAtCollection(int row)
    {
        PaletteCollectionList *list = collections();
        ASSERT_TRUE(list);
        // Aims at the centre of the row's visual rect and sends a buttonless move to the viewport,
        // the widget that takes the list's mouse events.
        const QPoint at = list->visualRect(list->rows().index(row)).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
    }
    // The clip rows shown (each checked by the model tester while it shows).
    int rows()
    {
        PaletteClipList *list = clipList();
        if (!list)
            return 0;
        // Each list is registered once by address, so repeated calls do not stack testers, while a
        // new list widget gets a tester of its own. The tester watches both the row model and the
        // clips model beneath it.
        if (!checked.contains(list)) {
            checked.insert(list);
            checks.push_back(std::make_unique<ModelCheck>(
                std::initializer_list<QAbstractItemModel *>{list->rows(), &list->rows()->clips()}));
        }
        return list->rows()->rowCount();
    }
    // The clip of each row shown, in order.
    QList<QUuid> rowIds()
    {
        QList<QUuid> ids;
        // rows() returns 0 while no clip list shows, so the loop simply ends then.
        for (int row = 0; row < rows(); ++row)
            ids.append(clipList()->clipAt(row).id);
        return ids;
    }
    // Whether the row of `id` lies wholly inside the list's viewport.
    bool rowInView(const QUuid &id) const
    {
        PaletteClipList *list = clipList();
        const int row = list ? list->rows()->rowOf(id) : -1;
        if (row < 0)
            return false;
        const QRect rect = list->visualRect(list->rows()->index(row, 0));
        // Uses the fixed PaletteRow::height rather than the rect's own height, so a row counts as
        // in view only when its whole nominal height fits between the viewport's top and bottom.
        return rect.top() >= 0 && rect.top() + PaletteRow::height <= list->viewport()->height();
    }
    // 120 clips in history groups of 50, shown with the newest group open.
    void openNewestGroupOf50()
    {
        launch();
        Preferences preferences = model->preferences();
        preferences.historyGroupSize = 50;
        model->setPreferences(preferences);
        addHistory(120);
        shown();
        // With 120 clips in groups of 50, the groups hold 50, 50 and 20, so group 0 gives the 50
        // rows the scrolling tests expect.
        model->palette().enterHistoryGroup(0);
        settle();
    }

    void TearDown() override
    {
        // Testers are dropped before the view, and the view before the base fixture tears down the
        // model that the view was built on.
        for (const auto &check : checks)
            EXPECT_TRUE(check->failures().isEmpty()) << check->failures().join(u'\n').toStdString();
        checks.clear();
        view.reset();
        EditingFixture::TearDown();
    }

    // Null until shown(); find() and every helper that uses it need it set.
    std::unique_ptr<QuickPaletteView> view;
    // Addresses of the lists that already have a ModelCheck. They are only compared, never
    // dereferenced.
    QSet<const QObject *> checked;
    std::vector<std::unique_ptr<ModelCheck>> checks;
};

} // namespace

TEST_F(Palette, EmptyHistoryAndSearchesWithoutMatches)
{
    launch();
    shown();
    EXPECT_EQ(text("paletteEmptyTitle"), QStringLiteral("まだ項目がありません"));
    EXPECT_EQ(text("paletteCount"), QStringLiteral("0件"));
    EXPECT_FALSE(collections());

    // Three history clips, of which the later query "h1" matches exactly one. A query matching
    // nothing must give the no-results title in both scopes, with no back button.
    addHistory(3);
    for (bool templates : {false, true}) {
        model->palette().switchQuickScope(templates);
        model->palette().setQuery(QStringLiteral("存在しない語"));
        settle();
        EXPECT_EQ(text("paletteEmptyTitle"), QStringLiteral("見つかりませんでした")) << templates;
        EXPECT_FALSE(find<QPushButton>(QStringLiteral("paletteBack"))->isVisible());
        EXPECT_EQ(text("paletteCount"), QStringLiteral("0件"));
    }
    model->palette().switchQuickScope(false);
    model->palette().setQuery(QStringLiteral("h1"));
    settle();
    EXPECT_EQ(text("paletteCount"), QStringLiteral("1件"));
    EXPECT_EQ(rows(), 1);
}

TEST_F(Palette, GroupsThenAnOpenGroupWithItsBackRow)
{
    launch();
    addHistory(45);
    shown();
    // 45 clips split into groups of 20, 20 and 5, each labelled by its range of positions. No clip
    // rows show until a group opens.
    EXPECT_EQ(collectionRows(),
              (QStringList{QStringLiteral("1–20"), QStringLiteral("21–40"), QStringLiteral("41–45")}));
    EXPECT_FALSE(find(QStringLiteral("palettePaging")));
    EXPECT_EQ(rows(), 0);

    // Opening a group must emit layoutChanged exactly once.
    QSignalSpy layout(view.get(), &QuickPaletteView::layoutChanged);
    model->palette().enterHistoryGroup(0);
    settle();
    auto *back = find<QPushButton>(QStringLiteral("paletteBack"));
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(back->text(), QStringLiteral("1–20"));
    EXPECT_EQ(back->accessibleName(), QStringLiteral("1–20から戻る"));
    EXPECT_EQ(rows(), 20); // scrolling, not paged
    EXPECT_TRUE(clipList());
    EXPECT_FALSE(find(QStringLiteral("palettePaging")));
    EXPECT_EQ(layout.count(), 1);

    // Going back hides the back button and lists the three groups again.
    back->click();
    settle();
    EXPECT_FALSE(back->isVisible());
    EXPECT_EQ(collectionRows().size(), 3);
}

TEST_F(Palette, TemplatesPageWithFoldersAndPaging)
{
    launch();
    for (int i = 0; i < 12; ++i)
        addTemplate(QStringLiteral("t%1").arg(i), QStringLiteral("仕事"));
    shown();
    model->palette().switchQuickScope(true);
    settle();
    const QStringList folders = collectionRows();
    EXPECT_TRUE(folders.contains(QStringLiteral("仕事 12"))) << folders.join(u',').toStdString();
    // The uncategorised folder is listed with a count of 0 even while it holds nothing.
    EXPECT_TRUE(folders.contains(QStringLiteral("未分類 0"))) << folders.join(u',').toStdString();

    model->palette().enterQuickFolder(QStringLiteral("仕事"));
    settle();
    EXPECT_EQ(find<QPushButton>(QStringLiteral("paletteBack"))->text(), QStringLiteral("仕事"));
    // Templates page at 10 rows here, so 12 make pages of 10 and 2. Previous is disabled on the
    // first page and Next on the last.
    EXPECT_EQ(rows(), 10);
    ASSERT_TRUE(find(QStringLiteral("palettePaging")));
    EXPECT_EQ(text("palettePageNumber"), QStringLiteral("1 / 2"));
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("palettePrevious"))->isEnabled());
    find<QToolButton>(QStringLiteral("paletteNext"))->click();
    settle();
    EXPECT_EQ(text("palettePageNumber"), QStringLiteral("2 / 2"));
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(find<QToolButton>(QStringLiteral("paletteNext"))->isEnabled());

    // Leaves the current folder before entering another.
    model->palette().leaveQuickFolder();
    model->palette().enterQuickFolder(QStringLiteral("未分類"));
    settle();
    EXPECT_EQ(text("paletteEmptyTitle"), QStringLiteral("まだ項目がありません"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("paletteBack"))->isVisible());
}

TEST_F(Palette, StorageErrorReplacesEveryList)
{
    // A failing load makes launch() record a storage error. The palette then shows a reconnect
    // prompt whose description is that error's text.
    store->failLoad = true;
    launch();
    ASSERT_TRUE(model->storageError());
    shown();
    EXPECT_EQ(text("paletteEmptyTitle"), QStringLiteral("履歴の保存領域へ接続が必要です"));
    EXPECT_EQ(text("paletteEmptyDescription"), *model->storageError());
    auto *reconnect = find<QPushButton>(QStringLiteral("paletteReconnect"));
    ASSERT_TRUE(reconnect);
    EXPECT_EQ(reconnect->text(), QStringLiteral("保存済みの履歴へ再接続…"));
    EXPECT_TRUE(reconnect->isEnabled());
    // Neither the templates scope nor a query takes the reconnect prompt away.
    model->palette().switchQuickScope(true);
    model->palette().setQuery(QStringLiteral("x"));
    settle();
    EXPECT_TRUE(find(QStringLiteral("paletteReconnect")));
}

TEST_F(Palette, SearchFieldDrivesTheQueryAndEnterActivates)
{
    launch();
    addHistory(3);
    shown();
    auto *search = find<QLineEdit>(QStringLiteral("Ostrel.quickSearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("検索"));
    ASSERT_TRUE(find(QStringLiteral("Ostrel.quickScope")));
    ASSERT_TRUE(find(QStringLiteral("Ostrel.quickActions")));
    search->setText(QStringLiteral("h2"));
    // setText does not emit textEdited, which Qt raises only for user edits, so the signal is
    // emitted here to reach the view's handler that sets the palette query.
    Q_EMIT search->textEdited(QStringLiteral("h2"));
    settle();
    EXPECT_EQ(model->palette().query(), QStringLiteral("h2"));
    EXPECT_EQ(rows(), 1);
    // Enter activates the single match, which ends up on the pasteboard as its text.
    Q_EMIT search->returnPressed();
    EXPECT_EQ(boardText(), QStringLiteral("h2"));
}

TEST_F(Palette, RowsShowSwatchTitleSubtitleAndMenu)
{
    launch();
    Preferences preferences = model->preferences();
    // A title length of 5 cuts titles to five characters, keeping leading spaces: "  #12AB3C"
    // becomes "  #12".
    preferences.titleLength = 5;
    model->setPreferences(preferences);
    struct Case {
        const char *name;
        Clip clip;
        PaletteRow::Icon icon;
        const char *title;
        bool subtitle;
    };
    Clip colour = Clip::fromText(QStringLiteral("  #12AB3C\n"), QString());
    colour.kind = ClipKind::color;
    Clip shortColour = Clip::fromText(QStringLiteral("#abc"), QString());
    shortColour.kind = ClipKind::color;
    // Only the six-digit colour gets a swatch icon, and the three-digit one keeps the kind icon. A
    // named template shows its name and no subtitle, and an unnamed SVG shows its label.
    const Case cases[] = {
        {"colour", colour, PaletteRow::Icon::swatch, "  #12", true},
        {"short colour", shortColour, PaletteRow::Icon::kind, "#abc", true},
        {"svg", Clip::fromText(QStringLiteral("<svg/>"), QString()), PaletteRow::Icon::kind, "SVG画像", true},
        {"long", Clip::fromText(QStringLiteral("東京都の天気は晴れ"), QString()), PaletteRow::Icon::kind, "東京都の天",
         true},
        {"filled template",
         Clip::fromText(QStringLiteral("本文"), QString()).asTemplate(QStringLiteral("挨拶"), {}, {}),
         PaletteRow::Icon::kind, "挨拶", false},
    };
    const auto shownTitle
        = [&](const Clip &clip) { return PaletteRow::shownTitle(clip, model->preferences().titleLength); };
    for (const Case &c : cases) {
        EXPECT_EQ(PaletteRow::icon(c.clip, false), c.icon) << c.name;
        EXPECT_EQ(shownTitle(c.clip), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(!PaletteRow::subtitle(c.clip, Clock::now()).isEmpty(), c.subtitle) << c.name;
        // Every accessible name ends with "、" followed by the clip's display kind.
        EXPECT_TRUE(PaletteRow::accessibleName(c.clip).endsWith(QStringLiteral("、") + c.clip.displayKind())) << c.name;
    }
    EXPECT_EQ(PaletteRow::accessibleName(Clip::fromText(QStringLiteral("<svg/>"), QString())),
              QStringLiteral("SVG画像、SVG"));

    Clip empty = Clip::fromText(QString(), QString()).asTemplate(QStringLiteral("空"), {}, {});
    // An empty template's subtitle and description invite editing its body instead of naming a
    // time.
    EXPECT_EQ(PaletteRow::subtitle(empty, Clock::now()), QStringLiteral("未分類 · 未入力 — クリックして編集"));
    EXPECT_EQ(PaletteRow::accessibleDescription(empty), QStringLiteral("本文を編集"));

    // What the rows of a list say to assistive technology.
    addHistory(1);
    shown();
    model->palette().setQuery(QStringLiteral("h0"));
    settle();
    ASSERT_EQ(rows(), 1);
    const QModelIndex first = clipList()->rows()->index(0, 0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("h0、") + clipList()->clipAt(0).displayKind());
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("元のアプリの入力位置に貼り付け"));

    const auto items = [&](const Clip &clip) {
        // Builds the real context menu for a clip and lists its items, with "-" standing for each
        // separator.
        std::unique_ptr<QMenu> menu(PaletteRow::contextMenu(paletteModel(*model), clip, nullptr, [](const Clip &) {}));
        QStringList names;
        for (QAction *action : menu->actions())
            names.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return names;
    };
    Clip image = Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, "x", 0}}, QString());
    // An image offers copy, preview, save as template and delete. A text template adds copy as
    // plain text and offers to edit the template instead of saving one.
    EXPECT_EQ(items(image),
              (QStringList{QStringLiteral("コピー"), QStringLiteral("プレビュー"),
                           QStringLiteral("テンプレートに保存…"), QStringLiteral("-"), QStringLiteral("削除…")}));
    EXPECT_EQ(
        items(Clip::fromText(QStringLiteral("本文"), QString()).asTemplate(QStringLiteral("t"), {}, {})),
        (QStringList{QStringLiteral("コピー"), QStringLiteral("プレーンテキストでコピー"), QStringLiteral("プレビュー"),
                     QStringLiteral("テンプレートを編集…"), QStringLiteral("-"), QStringLiteral("削除…")}));
}

TEST_F(Palette, RowReportsItsRectangleThenNothing)
{
    launch();
    addHistory(3);
    shown();
    model->palette().setQuery(QStringLiteral("h"));
    settle();
    PaletteClipList *list = clipList();
    ASSERT_TRUE(list);
    ASSERT_EQ(rows(), 3);
    // Hovering the second row, then leaving the viewport, must give exactly two rowHovered
    // signals: the clip with a rectangle, then an empty optional.
    QSignalSpy hovered(view.get(), &QuickPaletteView::rowHovered);
    const QRect second = list->visualRect(list->rows()->index(1, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(second.topLeft() + QPoint(5, 5)),
                     list->viewport()->mapToGlobal(QPointF(second.topLeft() + QPoint(5, 5))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list->viewport(), &leave);
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_EQ(hovered.at(0).at(0).value<Clip>().id, list->clipAt(1).id);
    const auto first = hovered.at(0).at(1).value<std::optional<QRect>>();
    ASSERT_TRUE(first);
    // The rectangle is in global coordinates, with the row's width and a height of 38.
    EXPECT_EQ(*first, QRect(list->viewport()->mapToGlobal(second.topLeft()), QSize(second.width(), 38)));
    EXPECT_FALSE(hovered.at(1).at(1).value<std::optional<QRect>>());
}

TEST_F(Palette, HoveringAGroupRowMovesTheHighlightAndLeavingKeepsIt)
{
    launch();
    addHistory(45);
    shown();
    // Hovering alone moves the selected history group; the group does not open.
    pointAtCollection(1);
    EXPECT_EQ(model->palette().selectedHistoryGroup(), 1);
    settle();
    EXPECT_TRUE(collections()->rows().index(1).data(PaletteCollectionModel::CurrentRole).toBool());
    pointAtCollection(2);
    EXPECT_EQ(model->palette().selectedHistoryGroup(), 2);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(collections()->viewport(), &leave);
    settle();
    // Leaving the list keeps the last highlight, and the list page stays at 0.
    EXPECT_EQ(model->palette().selectedHistoryGroup(), 2);
    EXPECT_EQ(model->palette().quickListPage(), 0);

    // A click opens the row's group.
    const QPoint at = collections()->visualRect(collections()->rows().index(1)).center();
    // Only a release is sent, with no press before it, and that is enough to open row 1's group.
    // The open history page then becomes 1.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), collections()->viewport()->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(collections()->viewport(), &release);
    EXPECT_TRUE(model->palette().quickHistoryGroupOpen());
    EXPECT_EQ(model->palette().quickHistoryPage(), 1);
}

TEST_F(Palette, ActionsMenuItemsFollowTheCommandActions)
{
    launch();
    shown();
    // The host's actions: the hot key shown beside an item is the action's,
    // its enabled state the action's, and choosing it triggers the action.
    QObject owner;
    // Each command gets an action parented to owner, so all of them are freed when the test ends.
    QMap<Command, QAction *> actions;
    for (const Command command : {Command::ocr, Command::qr, Command::resetHistory, Command::showHistory,
                                  Command::templates, Command::settings, Command::quit})
        actions.insert(command, new QAction(&owner));
    // The hot key text travels as a property of the action. The menu item shows it after two
    // spaces, and an item without one still ends in those two spaces.
    actions[Command::ocr]->setProperty(Commands::hotKeyTextProperty, QStringLiteral("⌥⌘T"));
    actions[Command::ocr]->setEnabled(false);
    actions[Command::resetHistory]->setEnabled(false);
    view->setCommandActions(actions);
    auto *button = find<QToolButton>(QStringLiteral("Ostrel.quickActions"));
    ASSERT_TRUE(button && button->menu());
    // The menu rebuilds its items on aboutToShow, so the signal is emitted by hand before the
    // items are read.
    Q_EMIT button->menu()->aboutToShow();
    QStringList names;
    QList<bool> enabled;
    for (QAction *action : button->menu()->actions()) {
        names.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        enabled.append(action->isEnabled());
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("画面の文字をコピー…  ⌥⌘T"), QStringLiteral("QRを読み取る…  "),
                           QStringLiteral("-"), QStringLiteral("履歴を削除…"), QStringLiteral("履歴一覧を開く"),
                           QStringLiteral("テンプレートを編集…"), QStringLiteral("-"), QStringLiteral("設定…"),
                           QStringLiteral("Ostrelを終了")}));
    // Index 2 is a separator, so indices 0, 1 and 3 are the ocr, qr and resetHistory items,
    // matching the actions disabled above.
    EXPECT_FALSE(enabled[0]);
    EXPECT_TRUE(enabled[1]);
    EXPECT_FALSE(enabled[3]);
    // A change of the action while the menu is open reaches its item.
    actions[Command::ocr]->setEnabled(true);
    EXPECT_TRUE(button->menu()->actions().first()->isEnabled());
    QSignalSpy quit(actions[Command::quit], &QAction::triggered);
    button->menu()->actions().last()->trigger();
    EXPECT_EQ(quit.count(), 1);

    // Without its action (no host) an item is disabled.
    view->setCommandActions({});
    Q_EMIT button->menu()->aboutToShow();
    for (QAction *action : button->menu()->actions())
        EXPECT_TRUE(action->isSeparator() || !action->isEnabled()) << action->text().toStdString();
}

TEST(PaletteRowDate, RelativeWords)
{
    const Timestamp now{800'000'000};
    struct Case {
        double ago;
        const char *text;
    };
    // Unlike RelativeDate::format, these words have no space before the unit: 120 seconds gives
    // "2分前". 1.5 days gives the word for yesterday, 70 days counts as two months and 800 days as
    // two years.
    const Case cases[] = {{5, "今"},
                          {120, "2分前"},
                          {7200, "2時間前"},
                          {86400 * 1.5, "昨日"},
                          {86400 * 3, "3日前"},
                          {86400 * 15, "2週間前"},
                          {86400 * 70, "2か月前"},
                          {86400 * 800, "2年前"}};
    for (const Case &c : cases)
        EXPECT_EQ(PaletteRow::relativeDate(now - c.ago, now), QString::fromUtf8(c.text)) << c.ago;
}

} // namespace ostrel::test

namespace ostrel::test {
namespace {

// Fewer rows than the page before: the page number itself comes back to the
// last page that exists, so later rows do not reopen a page nobody chose.
TEST_F(Palette, TheListPageFollowsAShrinkingList)
{
    launch();
    const QList<Clip> clips = addHistory(30);
    // A capacity of 3 with all 30 clips matching "h" gives ten pages, indices 0 to 9, so page 6
    // exists.
    model->palette().setQuickPageCapacity(3);
    model->palette().setQuery(QStringLiteral("h"));
    shown();
    model->palette().changeQuickListPage(6);
    settle();
    ASSERT_EQ(model->palette().quickListPage(), 6);

    // Five matches at three per page leave pages 0 and 1, so page 6 is clamped to 1.
    EXPECT_TRUE(model->commit(clips.mid(0, 5))); // two pages left
    settle();
    EXPECT_EQ(model->palette().quickListPage(), 1);
    // Restoring all 30 clips leaves the page at 1, because the clamp changed the stored page
    // itself.
    EXPECT_TRUE(model->commit(clips));
    settle();
    EXPECT_EQ(model->palette().quickListPage(), 1) << "the old page does not come back";
}

// An open group of 50 lists its clips in the group's order in one scrolling
// list (rows painted as they come into view, no widget made per row), and
// scrolling reaches the last.
TEST_F(Palette, AnOpenGroupListsItsClipsAndScrollsToItsEnd)
{
    openNewestGroupOf50();
    const QList<Clip> items = model->palette().quickItems();
    ASSERT_EQ(items.size(), 50);
    QList<QUuid> ids;
    for (const Clip &clip : items)
        ids.append(clip.id);
    EXPECT_EQ(rowIds(), ids) << "in the group's order";
    // Fifty rows overflow the 560-pixel-high view, so the last row starts out below the viewport.
    EXPECT_FALSE(rowInView(items.last().id)) << "more than a screenful";
    QScrollBar *bar = clipList()->verticalScrollBar();
    // Scrolling to the bar's maximum must bring the last row fully into view.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_TRUE(rowInView(items.last().id)) << "scrolling to the end shows the last";
}

TEST_F(Palette, TheKeyboardReachesARowOutOfView)
{
    openNewestGroupOf50();
    const QList<Clip> items = model->palette().quickItems();
    ASSERT_EQ(items.size(), 50);
    ASSERT_FALSE(rowInView(items.last().id));
    // Selecting the last clip in the preview state and asking for a keyboard scroll must scroll
    // the list until that row fits.
    model->previewState().setSelectedID(items.last().id);
    model->palette().requestQuickKeyboardScroll();
    settle();
    EXPECT_TRUE(rowInView(items.last().id)) << "the selected row scrolled into view";
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

// The number beside the search field: the whole history while the groups are
// listed, the open group's clips, the matches of a search, and every template
// in the templates scope (inside a folder too).
TEST_F(Palette, TheCountFollowsWhatIsListed)
{
    // 45 history clips give groups of 20, 20 and 5, alongside three templates in two folders.
    launch();
    addHistory(45);
    addTemplate(QStringLiteral("a"), QStringLiteral("仕事"));
    addTemplate(QStringLiteral("b"), QStringLiteral("仕事"));
    addTemplate(QStringLiteral("c"), QStringLiteral("私用"));
    shown();
    EXPECT_EQ(text("paletteCount"), QStringLiteral("45件")) << "groups listed";
    model->palette().enterHistoryGroup(0);
    settle();
    EXPECT_EQ(text("paletteCount"), QStringLiteral("20件")) << "the newest group open";
    // Group 2 is the last and holds the remaining 5 clips.
    model->palette().enterHistoryGroup(2);
    settle();
    EXPECT_EQ(text("paletteCount"), QStringLiteral("5件")) << "the last group open";
    model->palette().setQuery(QStringLiteral("h1"));
    settle();
    EXPECT_EQ(text("paletteCount"), QStringLiteral("11件")) << "h1, h10 … h19";
    model->palette().setQuery(QString());
    model->palette().switchQuickScope(true);
    settle();
    // The templates scope counts all three templates, and entering 仕事, which holds two, leaves the
    // count at three.
    EXPECT_EQ(text("paletteCount"), QStringLiteral("3件")) << "folders listed";
    model->palette().enterQuickFolder(QStringLiteral("仕事"));
    settle();
    EXPECT_EQ(text("paletteCount"), QStringLiteral("3件")) << "inside a folder: still every template";
}

// The open group's list is the same list until another group opens: a notice,
// a changed clip or a changed preference keeps its rows and where it is scrolled.
TEST_F(Palette, TheOpenGroupKeepsItsListUntilAnotherGroupOpens)
{
    openNewestGroupOf50();
    PaletteClipList *list = clipList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(rows(), 50);
    QScrollBar *bar = list->verticalScrollBar();
    // Scrolls to the middle, so the checks below can tell a kept position from one reset to the
    // top.
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    ASSERT_GT(position, 0);
    const QList<Clip> items = model->palette().quickItems();
    // A persistent index on row 30 follows that row through model resets and moves, so it shows
    // whether an unchanged clip kept its place.
    const QPersistentModelIndex unchangedRow = list->rows()->index(30, 0);
    ASSERT_EQ(list->clipAt(30).id, items.at(30).id);

    // Passes only if the same list widget is still shown with the same scroll value and 50 rows. A
    // new widget is reported as a failure.
    const auto kept = [&](const char *what) {
        settle();
        if (clipList() != list) {
            ADD_FAILURE() << what << " made a new list";
            return false;
        }
        EXPECT_EQ(bar->value(), position) << what;
        EXPECT_EQ(rows(), 50) << what;
        return true;
    };
    model->flash(QStringLiteral("お知らせ"));
    ASSERT_TRUE(kept("a notice"));
    Preferences preferences = model->preferences();
    // OCR has nothing to do with the list, so toggling it must not rebuild the list.
    preferences.ocrEnabled = !preferences.ocrEnabled;
    model->setPreferences(preferences);
    ASSERT_TRUE(kept("an unrelated preference"));
    // Renames clip 40 of the open group and commits the whole set, so only that clip differs.
    QList<Clip> clips = model->clips();
    for (Clip &clip : clips)
        if (clip.id == items.at(40).id)
            clip.name = QStringLiteral("名前を付けた");
    ASSERT_TRUE(model->commit(clips));
    ASSERT_TRUE(kept("a changed clip"));
    EXPECT_TRUE(unchangedRow.isValid() && unchangedRow.row() == 30) << "an unchanged clip keeps its row";
    bool renamedShown = false;
    for (int row = 0; row < rows(); ++row)
        renamedShown = renamedShown || list->clipAt(row).name == QStringLiteral("名前を付けた");
    EXPECT_TRUE(renamedShown) << "the changed clip is shown as it is now";

    // Opening group 1 must give a list that starts at the top, with the group's first clip in row
    // 0.
    model->palette().enterHistoryGroup(1);
    settle();
    PaletteClipList *fresh = clipList();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->verticalScrollBar()->value(), 0) << "another group starts at the top";
    EXPECT_EQ(fresh->clipAt(0).id, model->palette().quickItems().first().id);
}

} // namespace
} // namespace ostrel::test
