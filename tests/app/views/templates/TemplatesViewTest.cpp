/*
 * Exercises TemplatesView as a visible widget: its folder list, folder contents and search modes,
 * its context menus, and folder add, rename and remove answered through the scripted alerts. It
 * also covers new-template and settings-sheet handoffs and drag and drop. The TemplatesPage
 * fixture shows a 700×600 page over the fixture's model and attaches a ModelCheck to the row
 * list's three models for the page's lifetime; any reported model failure fails the test at
 * teardown. Drops are built as enter, move and drop events on the list viewport, with queued
 * handlers flushed by settleEvents. TemplateDrag payload and receive rules and the row drop
 * boundary are tested as plain functions.
 */
#include "ModelCheck.h"
#include "TemplatesFixture.h"

#include "app/shell/application/ViewParts.h"
#include "app/views/templates/TemplateDrag.h"
#include "app/views/templates/TemplateEditSheet.h"
#include "app/views/templates/TemplateEditorForm.h"
#include "app/views/templates/TemplateImportReview.h"
#include "app/views/templates/TemplateRowList.h"
#include "app/views/templates/TemplatesView.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace ostrel::test {
namespace {

class TemplatesPage : public TemplatesFixture {
protected:
    void SetUp() override
    {
        TemplatesFixture::SetUp();
        page = std::make_unique<TemplatesView>(templatesModel(*model), viewServices());
        // Shown because a hidden page does not rebuild its rows, and visualRect and grabs need
        // laid-out rows.
        page->resize(700, 600);
        page->show();
        TemplateRowList &list = *page->list();
        // Watches the folder rows, the template rows and the clips model behind them.
        modelCheck = std::make_unique<ModelCheck>(std::initializer_list<QAbstractItemModel *>{
            &list.folderRows(), &list.templateRows(), &list.templateRows().clips()});
    }

    void TearDown() override
    {
        // Failures are read before modelCheck goes, and modelCheck goes before the page because it
        // watches models of the page's list.
        EXPECT_TRUE(modelCheck->failures().isEmpty()) << modelCheck->failures().join(u'\n').toStdString();
        modelCheck.reset();
        page.reset();
        TemplatesFixture::TearDown();
    }

    // Titles of the rows the list currently shows, in display order.
    QStringList titles() const
    {
        QStringList list;
        for (const TemplateRow &row : page->list()->shownRows())
            list.append(row.title);
        return list;
    }
    QStringList subtitles() const
    {
        QStringList list;
        for (const TemplateRow &row : page->list()->shownRows())
            list.append(row.subtitle);
        return list;
    }
    // −1 when no shown row has that title.
    int rowOf(const QString &title) const { return int(titles().indexOf(title)); }

    // Flattens the row's menu, writing "-" for a separator and " (off)" after a disabled entry;
    // the menu is deleted on return.
    QStringList menuEntries(int row)
    {
        std::unique_ptr<QMenu> menu(page->contextMenu(row));
        QStringList entries;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                entries.append(QStringLiteral("-"));
            else
                entries.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        }
        return entries;
    }

    // Triggers every action whose text matches; nothing happens when none does.
    void triggerMenu(int row, const QString &text)
    {
        std::unique_ptr<QMenu> menu(page->contextMenu(row));
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
    }

    // A synthetic drop of `mime` at `yInRow` points from the top of `row`.
    bool dropAt(int row, qreal yInRow, QMimeData *mime)
    {
        TemplateRowList *list = page->list();
        // Forces layout so visualRect is valid for rows added since the last paint.
        list->doItemsLayout();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        EXPECT_TRUE(rect.isValid()) << row;
        // 100 points in from the row's left edge, yInRow down from its top.
        const QPointF point(rect.left() + 100, rect.top() + yInRow);
        QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(point.toPoint(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        // Read after the move, while the insertion line is shown, as (row, after).
        lastInsertion = list->insertion();
        QDropEvent drop(point, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &drop);
        EXPECT_FALSE(list->insertion().has_value()) << "the line goes with the drop";
        // The drop events do not take ownership of mime, so it is freed here.
        delete mime;
        // Drop handlers run queued, so the model changes only after this.
        settleEvents();
        return drop.isAccepted();
    }

    std::unique_ptr<TemplatesView> page;
    std::unique_ptr<ModelCheck> modelCheck; // the list's models, while the page lives
    // The (row, after) pair from the last dropAt; after is true when the drop lands below that
    // row.
    std::optional<std::pair<int, bool>> lastInsertion;
};

TEST_F(TemplatesPage, DefaultFolderListAndFolderOrder)
{
    EXPECT_EQ(titles(), QStringList{defaultFolder});
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("0件")});
    EXPECT_EQ(page->titleLabel()->text(), TemplateTexts::pageTitle);
    EXPECT_FALSE(page->backButton()->isVisible());
    EXPECT_TRUE(page->addFolderButton()->isVisible());
    EXPECT_EQ(page->searchField()->placeholderText(), TemplateTexts::searchAll);
    EXPECT_EQ(page->searchField()->objectName(), QStringLiteral("Ostrel.templateSearch"));

    // 空 has no templates but is listed from the saved folders; あ and ゆ exist only through
    // templates.
    setFolders({defaultFolder, QStringLiteral("空")});
    addTemplate(QStringLiteral("b1"), QStringLiteral("ゆ"));
    addTemplate(QStringLiteral("a1"), QStringLiteral("あ"));
    addTemplate(QStringLiteral("a2"), QStringLiteral("あ"));
    // Saved folders come first in saved order, and folders known only from templates follow: here
    // あ comes before ゆ although ゆ got its template first.
    EXPECT_EQ(titles(), (QStringList{defaultFolder, QStringLiteral("空"), QStringLiteral("あ"), QStringLiteral("ゆ")}));
    EXPECT_EQ(
        subtitles(),
        (QStringList{QStringLiteral("0件"), QStringLiteral("0件"), QStringLiteral("2件"), QStringLiteral("1件")}));
}

TEST_F(TemplatesPage, AHiddenPageCatchesUpWhenShown)
{
    page->hide();
    addTemplate(QStringLiteral("a"), defaultFolder);
    // A hidden page keeps its old rows until it is shown again.
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("0件")}) << "not rebuilt while hidden";
    page->show();
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("1件")});
    addTemplate(QStringLiteral("b"), defaultFolder);
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("2件")});
}

TEST_F(TemplatesPage, ThreeModesAndTheirEmptyStates)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    addTemplate(QStringLiteral("挨拶"), QStringLiteral("仕事"), QStringLiteral("こんにちは"));
    addTemplate(QStringLiteral("署名"), defaultFolder, QStringLiteral("山田"));

    // Opening a folder shows the back button, hides add-folder, lets rows be arranged (dragValue
    // set) and puts the kind in each subtitle.
    page->activateRow(rowOf(defaultFolder));
    EXPECT_EQ(page->mode(), TemplatesView::Mode::folderContents);
    EXPECT_EQ(page->titleLabel()->text(), defaultFolder);
    EXPECT_TRUE(page->backButton()->isVisible());
    EXPECT_FALSE(page->addFolderButton()->isVisible());
    EXPECT_EQ(page->searchField()->placeholderText(), TemplateTexts::searchInFolder);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("署名")});
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("文章")});
    EXPECT_TRUE(page->list()->shownRows().first().dragValue.has_value()) << "arranging";

    // 挨拶 lives in 仕事, so this query matches nothing here and the empty label shows noResults.
    page->setQuery(QStringLiteral("挨拶"));
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_EQ(page->emptyLabel()->text(), TemplateTexts::noResults);
    page->setQuery(QStringLiteral("山田"));
    // Rows narrowed by a query take no drag and get no context menu.
    EXPECT_FALSE(page->list()->shownRows().first().dragValue.has_value()) << "filtered rows are not arranged";
    EXPECT_TRUE(menuEntries(0).isEmpty());

    page->goBack();
    EXPECT_EQ(page->searchField()->text(), QString()) << "back empties the query";
    EXPECT_EQ(page->mode(), TemplatesView::Mode::folderList);

    // A query typed in the folder list switches to search across all folders, and subtitles then
    // read folder · kind.
    page->setQuery(QStringLiteral("こんにちは"));
    EXPECT_EQ(page->mode(), TemplatesView::Mode::search);
    EXPECT_FALSE(page->addFolderButton()->isVisible());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("挨拶")});
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("仕事 · 文章")});
    EXPECT_FALSE(page->list()->shownRows().first().dragValue.has_value());
    EXPECT_TRUE(menuEntries(0).isEmpty());

    page->setQuery(QString());
    // 空 is saved but holds nothing, so opening it shows the emptyFolder text.
    setFolders({defaultFolder, QStringLiteral("仕事"), QStringLiteral("空")});
    page->activateRow(rowOf(QStringLiteral("空")));
    EXPECT_TRUE(page->emptyLabel()->isVisible());
    EXPECT_EQ(page->emptyLabel()->text(), TemplateTexts::emptyFolder);
}

// Rows show the kind's symbol on its tile (the symbols the previews draw), not
// one generic file icon for every template; the back button and the empty
// state carry their symbols too.
TEST_F(TemplatesPage, RowsAndControlsShowTheirSymbols)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    addTemplate(QStringLiteral("文"), QStringLiteral("仕事"), QStringLiteral("こんにちは"));
    addTemplate(QStringLiteral("リンク"), QStringLiteral("仕事"), QStringLiteral("https://example.com/"));
    addTemplate(QStringLiteral("色"), QStringLiteral("仕事"), QStringLiteral("#FF8800"));
    TemplateRowList *list = page->list();
    // Grabs a 38-point strip starting 12 points into the row, where the tile is drawn, so the
    // pixels of two rows can be compared.
    const auto icon = [list](int row) {
        list->doItemsLayout();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        return list->viewport()->grab(QRect(rect.left() + 12, rect.top(), 38, rect.height())).toImage();
    };
    // Taken in the folder list, before any folder is opened.
    const QImage folderIcon = icon(0);
    page->activateRow(rowOf(QStringLiteral("仕事")));
    ASSERT_EQ(titles(), (QStringList{QStringLiteral("文"), QStringLiteral("リンク"), QStringLiteral("色")}));
    QStringList symbols;
    for (const TemplateRow &row : list->shownRows())
        symbols.append(row.symbol);
    EXPECT_EQ(symbols,
              (QStringList{QStringLiteral("text.alignleft"), QStringLiteral("link"), QStringLiteral("paintpalette")}));
    const QImage text = icon(0);
    const QImage link = icon(1);
    const QImage colour = icon(2);
    EXPECT_NE(text, link) << "every kind looks the same";
    EXPECT_NE(link, colour);
    EXPECT_NE(text, folderIcon) << "a template looks like a folder";
    // Drag images are 32×32 and differ by symbol.
    EXPECT_EQ(list->dragImage(QStringLiteral("link")).size(), QSize(32, 32));
    EXPECT_NE(list->dragImage(QStringLiteral("link")).toImage(), list->dragImage(QStringLiteral("photo")).toImage());

    EXPECT_TRUE(page->backButton()->text().isEmpty()) << "a bare glyph for a back button";
    EXPECT_FALSE(page->backButton()->icon().isNull());
    page->setQuery(QStringLiteral("見つからない"));
    ASSERT_TRUE(page->emptyLabel()->isVisible());
    ASSERT_TRUE(page->emptySymbol()->isVisible());
    const QImage symbol = page->emptySymbol()->pixmap().toImage();
    ASSERT_FALSE(symbol.isNull());
    // Any pixel with alpha above zero shows the symbol pixmap is not blank.
    bool inked = false;
    for (int y = 0; y < symbol.height() && !inked; ++y)
        for (int x = 0; x < symbol.width() && !inked; ++x)
            inked = qAlpha(symbol.pixel(x, y)) > 0;
    EXPECT_TRUE(inked) << "the empty state's symbol draws something";
}

TEST_F(TemplatesPage, ContextMenuRules)
{
    setFolders({defaultFolder, QStringLiteral("仕事"), QStringLiteral("私用")});
    // The default folder's menu holds only the two moves; the last folder's menu adds a separator,
    // rename and delete.
    EXPECT_EQ(menuEntries(0), (QStringList{QStringLiteral("上へ移動 (off)"), QStringLiteral("下へ移動")}));
    EXPECT_EQ(menuEntries(2),
              (QStringList{QStringLiteral("上へ移動"), QStringLiteral("下へ移動 (off)"), "-",
                           TemplateTexts::renameFolder, TemplateTexts::deleteFolder}));
    // Moving 私用 up swaps it with 仕事 in the saved order.
    triggerMenu(2, TemplateTexts::moveUp);
    EXPECT_EQ(model->preferences().folders,
              (QStringList{defaultFolder, QStringLiteral("私用"), QStringLiteral("仕事")}));

    addTemplate(QStringLiteral("一"), defaultFolder);
    addTemplate(QStringLiteral("二"), defaultFolder);
    addTemplate(QStringLiteral("三"), defaultFolder);
    page->openFolder(defaultFolder);
    // Template rows get only the two moves, with the same first and last rules.
    EXPECT_EQ(menuEntries(0), (QStringList{QStringLiteral("上へ移動 (off)"), QStringLiteral("下へ移動")}));
    EXPECT_EQ(menuEntries(2), (QStringList{QStringLiteral("上へ移動"), QStringLiteral("下へ移動 (off)")}));
    // Moving 三 up swaps it with 二.
    triggerMenu(2, TemplateTexts::moveUp);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("二")}));
}

TEST_F(TemplatesPage, NewFolderNamesAreTrimmedAndInvalidOnesIgnored)
{
    struct Case {
        const char *name;
        QString typed;
        std::optional<int> answer;
        QStringList folders;
    };
    const QString work = QStringLiteral("仕事");
    // Cases run in order on one page: the first adds 仕事, which the second then finds existing;
    // answer 0 confirms and 1 cancels.
    const Case cases[] = {
        {"trimmed", QStringLiteral(" 仕事\n"), 0, {defaultFolder, work}},
        {"existing", work, 0, {defaultFolder, work}},
        {"reserved", QStringLiteral("すべて"), 0, {defaultFolder, work}},
        {"blank", QStringLiteral("  "), 0, {defaultFolder, work}},
        {"cancelled", QStringLiteral("私用"), 1, {defaultFolder, work}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->typed.append(c.typed);
        alerts->answer(c.answer);
        page->addFolderButton()->click();
        EXPECT_EQ(model->preferences().folders, c.folders);
        // The name field opens empty every time.
        EXPECT_EQ(alerts->fieldsShown.last(), QString()) << "the field starts empty";
    }
    // The folder added by the first case is listed last with no templates.
    EXPECT_EQ(subtitles().last(), QStringLiteral("0件"));
}

TEST_F(TemplatesPage, RenameMovesTemplatesAndAFailedCommitChangesNothing)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    addTemplate(QStringLiteral("a"), QStringLiteral("仕事"));
    // 臨時 exists only through template b.
    addTemplate(QStringLiteral("b"), QStringLiteral("臨時"));
    page->openFolder(QStringLiteral("仕事"));

    // With writes failing, the rename leaves the folders, their contents and the open folder
    // unchanged.
    store->failApply = true;
    alerts->typed.append(QStringLiteral("業務"));
    alerts->answer(0);
    page->rename(QStringLiteral("仕事"));
    EXPECT_EQ(model->preferences().folders, (QStringList{defaultFolder, QStringLiteral("仕事")}));
    EXPECT_EQ(namesIn(QStringLiteral("仕事")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(page->folder(), QStringLiteral("仕事"));
    recoverStorage();

    // Refused names: 臨時 already exists through a template, すべて is reserved, and a blank name trims
    // to nothing.
    for (const QString &refused : {QStringLiteral("臨時"), QStringLiteral("すべて"), QStringLiteral(" ")}) {
        alerts->typed.append(refused);
        alerts->answer(0);
        page->rename(QStringLiteral("仕事"));
        EXPECT_EQ(namesIn(QStringLiteral("仕事")), QStringList{QStringLiteral("a")});
    }

    // Surrounding spaces are trimmed; the templates move and the open page follows to the new
    // name.
    alerts->typed.append(QStringLiteral(" 業務 "));
    alerts->answer(0);
    page->rename(QStringLiteral("仕事"));
    EXPECT_EQ(alerts->fieldsShown.last(), QStringLiteral("仕事")) << "pre-filled with the old name";
    EXPECT_EQ(namesIn(QStringLiteral("業務")), QStringList{QStringLiteral("a")});
    // The saved list now also holds 臨時, which until then was known only from template b.
    EXPECT_EQ(model->preferences().folders,
              (QStringList{defaultFolder, QStringLiteral("業務"), QStringLiteral("臨時")}));
    EXPECT_EQ(page->folder(), QStringLiteral("業務"));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("業務"));
}

TEST_F(TemplatesPage, RemoveRehomesTemplatesAndAFailedCommitChangesNothing)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    addTemplate(QStringLiteral("a"), QStringLiteral("仕事"));
    addTemplate(QStringLiteral("u"), defaultFolder);
    page->openFolder(QStringLiteral("仕事"));

    store->failApply = true;
    alerts->answer(0);
    page->removeFolder(QStringLiteral("仕事"));
    EXPECT_EQ(model->preferences().folders, (QStringList{defaultFolder, QStringLiteral("仕事")}));
    EXPECT_EQ(page->folder(), QStringLiteral("仕事"));
    recoverStorage();

    // Answer 1 declines, keeping the folder and its contents.
    alerts->answer(1);
    page->removeFolder(QStringLiteral("仕事"));
    EXPECT_EQ(namesIn(QStringLiteral("仕事")), QStringList{QStringLiteral("a")});

    // Confirming moves the folder's templates to the default folder, drops the folder from the
    // saved list and returns the page to the folder list.
    alerts->answer(0);
    page->removeFolder(QStringLiteral("仕事"));
    EXPECT_EQ(alerts->shown.last().message, TemplateTexts::removeFolderQuestion);
    EXPECT_EQ(alerts->shown.last().defaultButton, 1) << "Return keeps the folder";
    EXPECT_EQ(namesIn(defaultFolder), (QStringList{QStringLiteral("a"), QStringLiteral("u")}));
    EXPECT_EQ(model->preferences().folders, QStringList{defaultFolder});
    EXPECT_EQ(page->mode(), TemplatesView::Mode::folderList);
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("2件")});
}

TEST_F(TemplatesPage, NewTemplateGoesToTheEditorInTheOpenFolder)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    // From the folder list the new template targets the default folder; inside 仕事 it targets 仕事.
    page->newButton()->click();
    page->openFolder(QStringLiteral("仕事"));
    page->newButton()->click();
    ASSERT_EQ(editorRequests.size(), 2);
    EXPECT_EQ(editorRequests[0].folder, defaultFolder);
    EXPECT_EQ(editorRequests[1].folder, QStringLiteral("仕事"));
    EXPECT_EQ(editorRequests[1].text, QString());
    EXPECT_EQ(editorRequests[1].source, TemplateTexts::newTemplateSource);
    // The request is an unsaved draft: empty text and not yet a template.
    EXPECT_FALSE(editorRequests[1].isTemplate);
    EXPECT_EQ(templateCount(), 0) << "nothing saved yet";
}

TEST_F(TemplatesPage, RowOpensTheSheetWhichHoldsTheSettingsDraftUntilItCloses)
{
    const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
    page->openFolder(defaultFolder);
    // Activating a template row opens the sheet and exposes its draft on the model until the sheet
    // closes.
    page->activateRow(0);
    ASSERT_NE(page->sheet(), nullptr);
    ASSERT_NE(model->settingsTemplateDraft, nullptr);
    EXPECT_EQ(model->settingsTemplateDraft->id(), tmpl.id);
    page->sheet()->cancelAction();
    // The draft is cleared only after the queued close work runs.
    settleEvents();
    EXPECT_EQ(model->settingsTemplateDraft, nullptr);
}

TEST_F(TemplatesPage, ClosingTheSettingsWindowRunsTheSheetsCancelPath)
{
    const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
    page->openFolder(defaultFolder);
    page->activateRow(0);
    ASSERT_NE(page->sheet(), nullptr);
    // One typed character makes the draft differ from the stored template, so closing the window
    // must ask first.
    type(page->sheet()->form()->nameField(), QStringLiteral("!"));
    alerts->answer(1); // 編集に戻る
    // Close is refused and the sheet stays open.
    EXPECT_FALSE(page->window()->close());
    EXPECT_TRUE(page->sheet()->isVisible());
    EXPECT_EQ(alertMessages(), QStringList{TemplateTexts::discardQuestion});
    alerts->answer(0); // 破棄する
    // Discarding lets the close go ahead and leaves the stored template as it was.
    EXPECT_TRUE(page->window()->close());
    settleEvents();
    EXPECT_EQ(model->settingsTemplateDraft, nullptr);
    EXPECT_EQ(clipWithId(tmpl.id), tmpl);
}

// --- Drag and drop ------------------------------------------------------------------------

TEST(TemplateDragPayload, CarriesTheTypedValueAndThePrefixedText)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The item payload carries the id under itemMime and as prefixed plain text, with no folder
    // format.
    std::unique_ptr<QMimeData> item(TemplateDrag::payload(id, TemplateDrag::Type::item));
    EXPECT_EQ(item->data(TemplateDrag::itemMime), id.toUtf8());
    EXPECT_EQ(item->text(), QStringLiteral("Ostrel.item:") + id);
    EXPECT_FALSE(item->hasFormat(TemplateDrag::folderMime));
    std::unique_ptr<QMimeData> folder(TemplateDrag::payload(QStringLiteral("仕事"), TemplateDrag::Type::folder));
    EXPECT_EQ(folder->data(TemplateDrag::folderMime), QStringLiteral("仕事").toUtf8());
    EXPECT_EQ(folder->text(), QStringLiteral("Ostrel.folder:仕事"));
}

TEST(TemplateDragReceive, Table)
{
    const QUuid id = QUuid::createUuid();
    const QString idText = id.toString(QUuid::WithoutBraces);
    struct Case {
        const char *name;
        std::function<void(QMimeData &)> fill;
        bool withFolderHandler;
        bool accepted;
        QStringList handled;
    };
    // ASCII only, so characters and UTF-8 bytes agree: 4096 bytes is refused and 4095 accepted.
    const QString bigFolder = QString(4096, QLatin1Char('f'));
    // Typed item data wins over typed folder data, which wins over prefixed text. accepted says
    // the payload was taken; handled lists what ran afterwards, and several cases are accepted yet
    // run nothing. A typed folder with no folder handler is declined, while a prefixed folder with
    // none is taken and ignored. For plain text the 14-character "Ostrel.folder:" prefix counts
    // toward the 4096 bytes.
    const Case cases[] = {
        {"nothing", [](QMimeData &) {}, true, false, {}},
        {"typed id before typed folder",
         [&](QMimeData &m) {
             m.setData(TemplateDrag::itemMime, idText.toUtf8());
             m.setData(TemplateDrag::folderMime, "仕事");
         },
         true,
         true,
         {"item:" + idText}},
        {"typed id in capitals",
         [&](QMimeData &m) { m.setData(TemplateDrag::itemMime, idText.toUpper().toUtf8()); },
         true,
         true,
         {"item:" + idText}},
        {"typed id before prefixed text",
         [&](QMimeData &m) {
             m.setData(TemplateDrag::itemMime, idText.toUtf8());
             m.setText(QStringLiteral("Ostrel.folder:x"));
         },
         true,
         true,
         {"item:" + idText}},
        {"typed folder",
         [](QMimeData &m) { m.setData(TemplateDrag::folderMime, QStringLiteral("仕事").toUtf8()); },
         true,
         true,
         {"folder:仕事"}},
        {"typed folder without handler",
         [](QMimeData &m) { m.setData(TemplateDrag::folderMime, QByteArray("仕事")); },
         false,
         false,
         {}},
        {"typed folder of 4096 bytes",
         [&](QMimeData &m) { m.setData(TemplateDrag::folderMime, bigFolder.toUtf8()); },
         true,
         true,
         {}},
        {"typed folder of 4095 bytes",
         [&](QMimeData &m) { m.setData(TemplateDrag::folderMime, bigFolder.left(4095).toUtf8()); },
         true,
         true,
         {"folder:" + bigFolder.left(4095)}},
        {"typed folder not UTF-8",
         [](QMimeData &m) { m.setData(TemplateDrag::folderMime, QByteArray("\xff\xfe")); },
         true,
         true,
         {}},
        {"typed id that is no id",
         [](QMimeData &m) { m.setData(TemplateDrag::itemMime, QByteArray("nope")); },
         true,
         true,
         {}},
        {"prefixed id",
         [&](QMimeData &m) { m.setText(QStringLiteral("Ostrel.item:") + idText); },
         false,
         true,
         {"item:" + idText}},
        {"prefixed id with braces",
         [&](QMimeData &m) { m.setText(QStringLiteral("Ostrel.item:{") + idText + "}"); },
         false,
         true,
         {}},
        {"prefixed non-id", [](QMimeData &m) { m.setText(QStringLiteral("Ostrel.item:xyz")); }, true, true, {}},
        {"prefixed empty folder",
         [](QMimeData &m) { m.setText(QStringLiteral("Ostrel.folder:")); },
         true,
         true,
         {"folder:"}},
        {"prefixed folder without handler",
         [](QMimeData &m) { m.setText(QStringLiteral("Ostrel.folder:x")); },
         false,
         true,
         {}},
        {"text of another application", [](QMimeData &m) { m.setText(QStringLiteral("hello")); }, true, true, {}},
        {"plain text of 4096 bytes",
         [&](QMimeData &m) { m.setText(QStringLiteral("Ostrel.folder:") + bigFolder.left(4096 - 14)); },
         true,
         true,
         {}},
        {"plain text of 4095 bytes",
         [&](QMimeData &m) { m.setText(QStringLiteral("Ostrel.folder:") + bigFolder.left(4095 - 14)); },
         true,
         true,
         {"folder:" + bigFolder.left(4095 - 14)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        c.fill(mime);
        QStringList handled;
        QObject context;
        // Left empty when the case has no folder handler, so receive sees an empty std::function.
        std::function<void(QString)> folder;
        if (c.withFolderHandler)
            folder = [&](const QString &name) { handled.append("folder:" + name); };
        const bool accepted = TemplateDrag::receive(
            &mime, &context, [&](QUuid got) { handled.append("item:" + got.toString(QUuid::WithoutBraces)); }, folder);
        EXPECT_EQ(accepted, c.accepted);
        // Handlers are deferred: nothing runs until the event loop turns.
        EXPECT_TRUE(handled.isEmpty()) << "handlers run after receive returns";
        QCoreApplication::processEvents();
        EXPECT_EQ(handled, c.handled);
    }
}

TEST(TemplateRowDrop, TheBoundaryIsHalfTheRowHeight)
{
    struct Case {
        qreal y;
        bool after;
    };
    // The cases put the boundary at 24.5: 24.4 drops before the row, 24.5 after it.
    for (const Case &c : {Case{0, false}, Case{24.4, false}, Case{24.5, true}, Case{48.9, true}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(TemplateRowList::dropsAfter(c.y, TemplateRowList::rowHeight), c.after);
    }
}

TEST_F(TemplatesPage, ClicksOnTheRowOrItsHandleRunTheRowsAction)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    QWidget *viewport = page->list()->viewport();
    page->list()->doItemsLayout();
    const QRect second = page->list()->visualRect(page->list()->model()->index(1, 0));
    // 30 points into the row is the drag handle.
    const QPoint handle(second.left() + 30, second.center().y());
    struct Case {
        const char *name;
        QPoint press;
        QPoint release;
        bool opens;
    };
    // A 3-point move still counts as a click; a release 43 points away does not open the row.
    const Case cases[] = {
        {"click on the handle", handle, handle, true},
        {"3 pt of movement on the handle", handle, handle + QPoint(3, 0), true},
        {"released off the handle after a small movement", handle, handle + QPoint(3, 0) + QPoint(40, 0), false},
        {"click on the title", QPoint(second.left() + 200, second.center().y()),
         QPoint(second.left() + 200, second.center().y()), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the folder list, where folder() is nullopt.
        page->goBack();
        QTest::mousePress(viewport, Qt::LeftButton, {}, c.press);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, c.release);
        EXPECT_EQ(page->folder(), c.opens ? std::optional<QString>(QStringLiteral("仕事")) : std::nullopt);
    }
}

TEST_F(TemplatesPage, DroppingAFolderReordersTheSavedOrder)
{
    setFolders({defaultFolder, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // 30 points into row 3 (C) is past the boundary, so A moves after C.
    EXPECT_TRUE(dropAt(3, 30, TemplateDrag::payload(QStringLiteral("A"), TemplateDrag::Type::folder)));
    EXPECT_EQ(lastInsertion, (std::pair{3, true}));
    EXPECT_EQ(model->preferences().folders,
              (QStringList{defaultFolder, QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    // Row 1 is now B; 10 points is before its boundary, so A returns to index 1.
    EXPECT_TRUE(dropAt(1, 10, TemplateDrag::payload(QStringLiteral("A"), TemplateDrag::Type::folder)));
    EXPECT_EQ(lastInsertion, (std::pair{1, false}));
    EXPECT_EQ(model->preferences().folders,
              (QStringList{defaultFolder, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    const QStringList before = model->preferences().folders;
    // Row 1 is A itself, so the drop is taken but the order stays.
    EXPECT_TRUE(dropAt(1, 40, TemplateDrag::payload(QStringLiteral("A"), TemplateDrag::Type::folder)));
    EXPECT_EQ(model->preferences().folders, before) << "dropped on itself";
}

TEST_F(TemplatesPage, DroppingTemplatesReordersWithinAFolderAndMovesIntoFolders)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    const Clip one = addTemplate(QStringLiteral("一"), defaultFolder);
    addTemplate(QStringLiteral("二"), defaultFolder);
    const Clip three = addTemplate(QStringLiteral("三"), defaultFolder);
    const QString threeId = three.id.toString(QUuid::WithoutBraces);

    page->openFolder(defaultFolder);
    // 24.0 is before the 24.5 boundary of row 0, so 三 moves ahead of 一.
    EXPECT_TRUE(dropAt(0, 24.0, TemplateDrag::payload(threeId, TemplateDrag::Type::item)));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("三"), QStringLiteral("一"), QStringLiteral("二")}));
    // 24.5 on row 1 (一) lands after it, giving 一, 三, 二.
    EXPECT_TRUE(dropAt(1, 24.5, TemplateDrag::payload(threeId, TemplateDrag::Type::item)));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("二")}));

    // A folder dropped on a template row is taken and changes nothing.
    const auto order = model->preferences().templateOrder;
    EXPECT_TRUE(dropAt(0, 10, TemplateDrag::payload(QStringLiteral("仕事"), TemplateDrag::Type::folder)));
    EXPECT_EQ(model->preferences().templateOrder, order);

    // Searching: rows take no drops.
    page->setQuery(QStringLiteral("一"));
    EXPECT_FALSE(dropAt(0, 10, TemplateDrag::payload(threeId, TemplateDrag::Type::item)));

    page->goBack();
    const QString oneId = one.id.toString(QUuid::WithoutBraces);
    // Dropping a template's id on a folder row in the list moves it into that folder, and the
    // counts become 2 and 1.
    EXPECT_TRUE(dropAt(rowOf(QStringLiteral("仕事")), 5, TemplateDrag::payload(oneId, TemplateDrag::Type::item)));
    EXPECT_EQ(namesIn(QStringLiteral("仕事")), QStringList{QStringLiteral("一")});
    EXPECT_EQ(subtitles(), (QStringList{QStringLiteral("2件"), QStringLiteral("1件")}));
}

} // namespace
} // namespace ostrel::test
