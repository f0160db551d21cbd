/*
 * Exercises the history library page end to end over the editing fixture's application model:
 * selecting and pasting clips from the keyboard and the pointer, the group list and group picker,
 * the preview pane's picture menu, recognition, export and deletion, the header's capture buttons
 * and search, and the notices. show() launches the model, adds history clips, builds the page with
 * a file chooser stub and its own alert double, and attaches a model checker to the clip list's
 * two item models. TearDown reports the checker's failures before dropping it and the page, and
 * only then tears down the fixture. Tests read results through the page's state object and the
 * pasteboard, and run queued work with runner.settle().
 */
#include "fixtures/EditingFixture.h"

#include "ModelCheck.h"

#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/model/itemmodels/AppModelClipLists.h"
#include "app/model/itemmodels/ClipSubsetModel.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/historylibrary/FirstFitBox.h"
#include "app/views/historylibrary/HistoryClipList.h"
#include "app/views/historylibrary/HistoryGroupList.h"
#include "app/views/historylibrary/HistoryGroupPicker.h"
#include "app/views/historylibrary/HistoryLibraryHeader.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistoryLibraryView.h"
#include "app/views/historylibrary/HistoryPreviewPane.h"

#include "doubles/ScriptedAlertPresenter.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ostrel;
using namespace ostrel::test;

namespace {

namespace Texts = HistoryLibraryTexts;

class HistoryLibraryViewTest : public EditingFixture {
public:
    // The checker watches the page's models, so its failures are read and it is dropped before the
    // page; the page goes before the fixture's own teardown.
    void TearDown() override
    {
        if (modelCheck) {
            EXPECT_TRUE(modelCheck->failures().isEmpty()) << modelCheck->failures().join(u'\n').toStdString();
        }
        modelCheck.reset();
        view.reset();
        EditingFixture::TearDown();
    }

    // The page over a model with `count` history clips "h0"... (the last is the newest), shown.
    HistoryLibraryView &show(int count, QSize size = QSize(1000, 700))
    {
        launch();
        // With count 0 no clips are added, and `added` keeps whatever it held before.
        if (count > 0)
            added = addHistory(count);
        ViewServices services;
        // Stubs the save dialog: it checks that a save was asked for, records the proposed name
        // and returns `exportPath`, where an empty optional acts as a cancel.
        services.chooseFile = [this](QWidget *, const FileRequest &request) {
            EXPECT_EQ(request.mode, FileRequest::Mode::save);
            proposedNames.append(request.proposedName);
            return exportPath;
        };
        // Failure alerts go to this separate double, apart from the fixture's `alerts` used for
        // confirmations.
        services.alerts = failureAlerts;
        // The old checker is dropped before the new page replaces the old one, so it never watches
        // models while they are torn down.
        modelCheck.reset();
        view = std::make_unique<HistoryLibraryView>(historyLibraryModel(*model), services);
        // Checks both the full history model and the subset of rows the list shows, for the page's
        // whole life.
        modelCheck = std::make_unique<test::ModelCheck>(
            std::initializer_list<QAbstractItemModel *>{list()->history(), list()->rows()});
        view->resize(size);
        view->show();
        return *view;
    }

    HistoryLibraryState &state() const { return view->state(); }
    HistoryClipListView *list() const { return view->clipList(); }
    // Clips are named by their order of addition, with the last one newest. With 30 clips,
    // newest(0) is "h29" and newest(3) is "h26".
    QString newest(int index) const { return QStringLiteral("h%1").arg(added.size() - 1 - index); }

    // Distinct markers for no selection and for a selected id that no longer names a clip, so a
    // failed comparison shows which case occurred.
    QString selectedText() const
    {
        if (!state().selected())
            return QStringLiteral("<none>");
        const std::optional<Clip> clip = clipWithId(*state().selected());
        return clip ? clip->text.toString() : QStringLiteral("<gone>");
    }

    void key(QWidget *target, int keyCode)
    {
        // Sent directly, so no focus or active window is needed.
        QKeyEvent press(QEvent::KeyPress, keyCode, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    bool keyHandled(QWidget *target, int keyCode)
    {
        QKeyEvent press(QEvent::KeyPress, keyCode, Qt::NoModifier);
        // The event starts out ignored, so its accepted flag afterwards shows whether some
        // receiver took it.
        press.ignore();
        QApplication::sendEvent(target, &press);
        return press.isAccepted();
    }

    QPoint rowCenter(int row) const { return list()->visualRect(list()->rows()->index(row, 0)).center(); }

    // Sends a synthetic mouse event straight to the list's viewport, where an item view receives
    // mouse input; position is in viewport coordinates.
    void mouse(QEvent::Type type, const QPoint &position, Qt::MouseButton button = Qt::NoButton)
    {
        QWidget *viewport = list()->viewport();
        // The buttons held are none for a release and the given button otherwise; for a plain move
        // with NoButton that is also none.
        QMouseEvent event(type, QPointF(position), viewport->mapToGlobal(QPointF(position)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    // Encodes a flat-coloured picture of the given size as PNG bytes, to store as clip data.
    static QByteArray png(int width, int height)
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return bytes;
    }

    // Adds a picture clip as the newest clip.
    Clip addPicture(const QByteArray &data, QString type = PasteboardType::png)
    {
        // A picture clip with no text and one representation of the given type, so a test can
        // store bytes that are not a valid PNG under a PNG type.
        Clip clip = Clip::make(ClipKind::image, QString(), {Representation{type, data, 0}}, QStringLiteral("test"));
        // Each picture gets a usage time one higher than the last, so later pictures sort as
        // newer.
        clip.usedAt = Timestamp{750'000'000.0 + double(++pictures)};
        QList<Clip> list = model->clips();
        list.append(clip);
        // Commits the whole clip list with the new clip appended; a failed commit fails the test
        // here.
        EXPECT_TRUE(model->commit(list));
        return clip;
    }

    QList<Clip> added;
    int pictures = 0;
    std::unique_ptr<HistoryLibraryView> view;
    std::unique_ptr<test::ModelCheck> modelCheck; // the list's models, while the page lives
    std::optional<QString> exportPath;
    QStringList proposedNames;
    std::shared_ptr<ScriptedAlertPresenter> failureAlerts = std::make_shared<ScriptedAlertPresenter>();
    // Refers into the failure double's own record, so it always reflects the alerts shown so far.
    const QList<Alert> &failures = failureAlerts->shown;
};

TEST_F(HistoryLibraryViewTest, ReturnPastesExactlyTheSelectedClip)
{
    show(30);
    // Return on the group list opens the selected group, group 0, and switches the content to the
    // clip list with its newest clip selected.
    view->groupList()->setFocus();
    key(view->groupList(), Qt::Key_Return);
    ASSERT_EQ(view->content()->currentWidget(), list());
    EXPECT_EQ(selectedText(), newest(0));
    for (int i = 0; i < 3; ++i)
        key(list(), Qt::Key_Down);
    EXPECT_EQ(selectedText(), newest(3));
    EXPECT_TRUE(keyHandled(list(), Qt::Key_Return));
    // Return must paste the selected clip, three rows down, and not the list's first row.
    EXPECT_EQ(boardText(), newest(3)) << "the selected clip, not the first row";
}

TEST_F(HistoryLibraryViewTest, KeysOfTheClipList)
{
    show(30);
    state().openGroup(0);
    // Up at the first row leaves the selection where it was.
    key(list(), Qt::Key_Up);
    EXPECT_EQ(selectedText(), newest(0)) << "stops at the first row";
    // 40 presses on a group of 20 rows stop at its last row, newest(19), and do not turn to the
    // next group's page.
    for (int i = 0; i < 40; ++i)
        key(list(), Qt::Key_Down);
    EXPECT_EQ(selectedText(), newest(19)) << "stops at the last row of the group";
    EXPECT_EQ(state().page(), 0);
    EXPECT_TRUE(keyHandled(list(), Qt::Key_Space)) << "Space is taken while a clip is selected";
    EXPECT_TRUE(keyHandled(list(), Qt::Key_Right));

    // Left with a search does nothing; without one it leaves the group.
    view->header()->search()->setText(QStringLiteral("h1"));
    key(list(), Qt::Key_Left);
    EXPECT_TRUE(state().groupOpen());
    EXPECT_EQ(view->content()->currentWidget(), list());
    EXPECT_FALSE(view->backButton()->isVisibleTo(view.get())) << "no back button during a search";
    view->header()->search()->clear();
    // Group 1 is opened so that leaving it can be seen to keep group 1 selected in the group list.
    state().openGroup(1);
    key(list(), Qt::Key_Left);
    EXPECT_FALSE(state().groupOpen());
    EXPECT_EQ(view->content()->currentWidget(), view->groupList());
    EXPECT_EQ(state().selectedGroup(), 1);
}

TEST_F(HistoryLibraryViewTest, ThePointerSelectsRowsAndAClickPastesIt)
{
    show(30);
    state().openGroup(0);
    // 30 clips make groups of 20 and 10, so group 0 has 20 rows.
    ASSERT_EQ(list()->rows()->rowCount(), 20);
    // Hovering alone moves the selection, and the preview pane follows it.
    mouse(QEvent::MouseMove, rowCenter(2));
    EXPECT_EQ(selectedText(), newest(2));
    ASSERT_TRUE(view->previewPane()->shownClip());
    EXPECT_EQ(view->previewPane()->shownClip()->text, newest(2)) << "the preview follows the pointer";
    mouse(QEvent::MouseMove, rowCenter(5));
    EXPECT_EQ(selectedText(), newest(5));

    // A full press and release on a row selects it and pastes it.
    mouse(QEvent::MouseButtonPress, rowCenter(7), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, rowCenter(7), Qt::LeftButton);
    EXPECT_EQ(selectedText(), newest(7));
    EXPECT_EQ(boardText(), newest(7));
}

// A double-click arrives as press, release, double-click, release: one choice,
// one copy and paste.
TEST_F(HistoryLibraryViewTest, ADoubleClickPastesOnce)
{
    show(30);
    state().openGroup(0);
    // The pasteboard's change count measures how many copies were made, independent of which text
    // ends up there.
    const qint64 before = model->pasteboard().changeCount();
    const QPoint at = rowCenter(4);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    EXPECT_EQ(model->pasteboard().changeCount() - before, 1) << "copied (and pasted) more than once";
    EXPECT_EQ(boardText(), newest(4));
    // A later single click is a click again.
    mouse(QEvent::MouseButtonPress, rowCenter(2), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, rowCenter(2), Qt::LeftButton);
    // The double-click state does not linger: the next single click copies once more.
    EXPECT_EQ(model->pasteboard().changeCount() - before, 2);
}

TEST_F(HistoryLibraryViewTest, AClickWithoutAccessibilityShowsThePasteNotice)
{
    show(5);
    // Paste is marked available, but accessibility is not trusted, so a click can copy without
    // pasting.
    accessibility->trusted = false;
    model->setPasteAvailable(true);
    EXPECT_FALSE(view->pasteNotice()->isVisibleTo(view.get()));
    state().openGroup(0);
    mouse(QEvent::MouseButtonPress, rowCenter(1), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, rowCenter(1), Qt::LeftButton);
    // The click learns that pasting cannot happen, turns availability off and shows the notice.
    EXPECT_FALSE(model->pasteAvailable());
    EXPECT_TRUE(view->pasteNotice()->isVisibleTo(view.get()));
    EXPECT_EQ(view->pasteNotice()->text(), Texts::pasteNotice);
}

// A click on the notice asks for the paste right and hides the notice once it
// is given; the self-check mode never asks for a permission.
TEST_F(HistoryLibraryViewTest, TheNoticeAsksForThePasteRightOutsideTheSelfCheckMode)
{
    QTemporaryDir check;
    ASSERT_TRUE(check.isValid());
    // The same steps run in both modes, each on a freshly launched model.
    for (const bool selfCheck : {false, true}) {
        SCOPED_TRACE(selfCheck ? "self-check mode" : "normal mode");
        // The self-check mode is entered by launching with a vault path inside the temporary
        // folder; normal mode passes none.
        launch(selfCheck ? std::optional<QString>(check.filePath(QStringLiteral("vault"))) : std::nullopt);
        accessibility->trusted = false;
        // The accessibility double grants trust after its prompt, so a request made in normal mode
        // succeeds; the request counter starts at zero.
        accessibility->trustAfterPrompt = true;
        accessibility->trustRequests = 0;
        model->setPasteAvailable(false);
        view = std::make_unique<HistoryLibraryView>(historyLibraryModel(*model), ViewServices{});
        view->resize(1000, 700);
        view->show();
        ASSERT_TRUE(view->pasteNotice()->isVisibleTo(view.get()));
        view->pasteNotice()->click();
        EXPECT_EQ(accessibility->trustRequests, selfCheck ? 0 : 1);
        EXPECT_EQ(model->pasteAvailable(), !selfCheck);
        EXPECT_EQ(view->pasteNotice()->isVisibleTo(view.get()), selfCheck);
        view.reset();
    }
}

TEST_F(HistoryLibraryViewTest, TheSplitGivesThreeFifthsToTheList)
{
    show(5);
    // 801 pixels wide with a 1-pixel handle leaves 800: 480 (three fifths) for the list at x 0,
    // and 320 for the preview starting at 481.
    view->split()->resize(801, 400);
    EXPECT_EQ(view->listPane()->geometry(), QRect(0, 0, 480, 400));
    QWidget *preview = view->findChild<QWidget *>(QStringLiteral("Ostrel.libraryPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->geometry(), QRect(481, 0, 320, 400));
    // The list pane is the widget named as the library list.
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("Ostrel.libraryList")), view->listPane());
}

TEST_F(HistoryLibraryViewTest, NarrowWidthsStackTheHeaderAndThePreviewActions)
{
    // Wide enough that the header and the preview actions each sit on one line.
    show(5, QSize(1500, 700));
    state().openGroup(0);
    QApplication::processEvents();
    EXPECT_EQ(view->header()->titleRow()->arrangement(), 0);
    HistoryPreviewPane *pane = view->previewPane();
    ASSERT_NE(pane->actionArea(), nullptr);
    EXPECT_EQ(pane->actionArea()->arrangement(), 0) << "one line";
    // On one line, the delete and copy buttons share a top edge.
    EXPECT_EQ(pane->deleteButton()->mapTo(pane, QPoint()).y(), pane->copyButton()->mapTo(pane, QPoint()).y());

    // At 420 pixels the header moves the title and the clear button above the capture buttons;
    // events are processed a few times before the arrangement is read.
    view->resize(420, 700);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_EQ(view->header()->titleRow()->arrangement(), 1) << "title and clear above the capture buttons";
    EXPECT_NEAR(view->header()->title()->geometry().center().y(),
                view->header()->clearHistory()->geometry().center().y(), 4);
    EXPECT_GT(view->header()->captureText()->y(), view->header()->title()->y());

    // The action areas decide their arrangement from their own size, so resizing them directly is
    // enough.
    pane->actionArea()->resize(200, 100);
    EXPECT_EQ(pane->actionArea()->arrangement(), 1) << "削除 below the others";
    pane->detailActions()->resize(120, 80);
    EXPECT_EQ(pane->detailActions()->arrangement(), 1) << "all three stacked";
}

TEST_F(HistoryLibraryViewTest, TheGroupListShowsBatchesWithAFooterFromElevenGroups)
{
    struct Case {
        int count;
        bool footer;
        int rows;
    };
    // Groups hold 20 clips and a batch shows 10 groups. 200 clips make 10 groups and no footer,
    // 210 make 11 groups and a footer, and 15 make one group labelled "1–15".
    for (const Case c : {Case{200, false, 10}, Case{210, true, 10}, Case{15, false, 1}}) {
        SCOPED_TRACE(c.count);
        // show(0) is called in each round after the previous round reset both the page and the
        // model, so every case starts from a fresh launch.
        show(0);
        // The model is emptied before `c.count` clips are added, so the groups come from this
        // round's clips alone.
        ASSERT_TRUE(model->commit({}));
        added = addHistory(c.count);
        HistoryGroupList *groups = view->groupList();
        EXPECT_EQ(view->content()->currentWidget(), groups);
        EXPECT_EQ(groups->footer()->isVisibleTo(groups), c.footer);
        int visible = 0;
        for (HistoryGroupRow *row : groups->rows())
            visible += row->isVisibleTo(groups) ? 1 : 0;
        EXPECT_EQ(visible, c.rows);
        EXPECT_EQ(groups->rows().first()->text(),
                  c.count < 20 ? QStringLiteral("1–%1").arg(c.count) : QStringLiteral("1–20"));
        if (c.footer) {
            EXPECT_EQ(groups->footerText()->text(), QStringLiteral("1 / 2"));
            EXPECT_FALSE(groups->previousBatch()->isEnabled());
            // The second batch starts at group 10, and turning to it also selects that group.
            groups->nextBatch()->click();
            EXPECT_EQ(groups->footerText()->text(), QStringLiteral("2 / 2"));
            EXPECT_EQ(groups->rows().first()->objectName(), QStringLiteral("Ostrel.libraryGroup.10"));
            EXPECT_FALSE(groups->nextBatch()->isEnabled());
            EXPECT_EQ(state().selectedGroup(), 10);
        }
        view.reset();
        model.reset();
    }
}

TEST_F(HistoryLibraryViewTest, HoveringAGroupRowAndPressingReturnOpensIt)
{
    show(100);
    HistoryGroupList *groups = view->groupList();
    HistoryGroupRow *third = groups->rows()[2];
    // A synthetic enter event on the third row stands in for the pointer arriving over it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), third->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(third, &enter);
    // Hovering a row selects its group, index 2.
    EXPECT_EQ(state().selectedGroup(), 2);
    EXPECT_TRUE(keyHandled(groups, Qt::Key_Return));
    EXPECT_TRUE(state().groupOpen());
    EXPECT_EQ(state().page(), 2);
    // Group 2 covers clips 41 to 60 counted from the newest, so its first row is newest(40).
    EXPECT_EQ(selectedText(), newest(40));
    EXPECT_EQ(view->picker()->menuButton()->text(), QStringLiteral("41–60件"));
}

TEST_F(HistoryLibraryViewTest, TheGroupPickerJumpsAndStepsFromTheClampedGroup)
{
    // 25 clips make two groups: 1–20 and 21–25.
    show(25);
    state().openGroup(0);
    HistoryGroupPicker *picker = view->picker();
    EXPECT_FALSE(picker->previousButton()->isEnabled());
    picker->nextButton()->click();
    EXPECT_EQ(state().page(), 1);
    // The last group is labelled by its real end, 25, not by a full 40.
    EXPECT_EQ(picker->menuButton()->text(), QStringLiteral("21–25件"));
    EXPECT_FALSE(picker->nextButton()->isEnabled());
    // The menu has one entry per group; triggering the first jumps back and selects its newest
    // clip.
    QMenu *menu = picker->populatedMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("1–20件"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(state().page(), 0);
    EXPECT_EQ(selectedText(), newest(0));

    // A bound page beyond the groups steps back from the last group.
    HistoryGroupPicker alone;
    // Records the page the standalone picker asks for; -1 means none was asked.
    qsizetype chosen = -1;
    QObject::connect(&alone, &HistoryGroupPicker::pageChosen, [&](qsizetype page) { chosen = page; });
    // 25 clips with a page of 9, beyond the two groups: the picker shows the last group, and
    // Previous steps back from that group to page 0.
    alone.setValues(25, std::nullopt, 9);
    EXPECT_EQ(alone.menuButton()->text(), QStringLiteral("21–25件"));
    alone.previousButton()->click();
    EXPECT_EQ(chosen, 0);
    // With no clips, the label reads 0件 and every control is disabled.
    alone.setValues(0, 7, 0);
    EXPECT_EQ(alone.menuButton()->text(), QStringLiteral("0件"));
    EXPECT_FALSE(alone.menuButton()->isEnabled());
    EXPECT_FALSE(alone.previousButton()->isEnabled());
    EXPECT_FALSE(alone.nextButton()->isEnabled());
}

TEST_F(HistoryLibraryViewTest, EmptyStatesAndTheHeaderCount)
{
    show(0);
    EXPECT_EQ(view->content()->currentWidget(), view->emptyContent());
    EXPECT_EQ(view->emptyTitle()->text(), Texts::noHistory);
    // The empty description is filled with the capture shortcut text.
    EXPECT_EQ(view->emptyDescription()->text(), Texts::emptyDescription.arg(QStringLiteral("⇧⌘2")));
    EXPECT_FALSE(view->header()->clearHistory()->isEnabled());
    EXPECT_EQ(view->header()->count()->text(), QStringLiteral("0件"));

    added = addHistory(3);
    EXPECT_TRUE(view->header()->clearHistory()->isEnabled());
    EXPECT_EQ(view->header()->count()->text(), QStringLiteral("3件"));
    // A search with no match counts 0 in the header, yet clearing stays enabled because it acts on
    // the whole history.
    view->header()->search()->setText(QStringLiteral("nothing-like-this"));
    EXPECT_EQ(view->emptyTitle()->text(), Texts::notFound);
    EXPECT_EQ(view->header()->count()->text(), QStringLiteral("0件"));
    EXPECT_TRUE(view->header()->clearHistory()->isEnabled()) << "the whole history counts";
    EXPECT_TRUE(view->bar()->isVisibleTo(view.get())) << "the picker during a search";
    EXPECT_FALSE(view->backButton()->isVisibleTo(view.get()));
    // With nothing found there is no group to choose.
    EXPECT_FALSE(view->picker()->menuButton()->isEnabled());

    // The kind menu filters; a kind with no clips and no search shows the empty history.
    view->header()->search()->clear();
    QComboBox *kinds = view->header()->kind();
    QStringList entries;
    for (int i = 0; i < kinds->count(); ++i)
        entries.append(kinds->itemText(i));
    EXPECT_EQ(
        entries,
        (QStringList{QStringLiteral("すべて"), QStringLiteral("文章"), QStringLiteral("画像"), QStringLiteral("URL"),
                     QStringLiteral("色"), QStringLiteral("QR"), QStringLiteral("ファイル")}));
    // Index 2 of the kind menu maps to the "image" kind. With no pictures and no search, the page
    // shows the empty history rather than the not-found title.
    kinds->setCurrentIndex(2);
    EXPECT_EQ(state().kind(), QStringLiteral("image"));
    EXPECT_EQ(view->emptyTitle()->text(), Texts::noHistory);
}

TEST_F(HistoryLibraryViewTest, CaptureButtonsFollowTheirSwitchesAndTheBusyRecognition)
{
    show(1);
    QList<bool> requests;
    // captureRequested carries whether the QR capture was asked for.
    QObject::connect(model.get(), &AppModel::captureRequested, [&](bool qr) { requests.append(qr); });
    HistoryLibraryHeader *header = view->header();
    EXPECT_TRUE(header->captureText()->isEnabled());
    header->captureQR()->click();
    EXPECT_EQ(requests, QList<bool>{true});

    Preferences preferences = model->preferences();
    // Turning text recognition off disables only the text capture button.
    preferences.ocrEnabled = false;
    model->setPreferences(preferences);
    EXPECT_FALSE(header->captureText()->isEnabled());
    EXPECT_TRUE(header->captureQR()->isEnabled());

    preferences.ocrEnabled = true;
    model->setPreferences(preferences);
    // The recognition double holds its result until released, so the capture stays busy long
    // enough to check both buttons.
    recognition->timing = FakeRecognition::Timing::whenReleased;
    model->capture().recognize(image(10, 10), true, std::nullopt);
    ASSERT_TRUE(model->capture().busy());
    EXPECT_FALSE(header->captureText()->isEnabled());
    EXPECT_FALSE(header->captureQR()->isEnabled());
    recognition->release();
    // The result is delivered only after queued work runs, and then the text capture button comes
    // back.
    runner.settle();
    EXPECT_TRUE(header->captureText()->isEnabled());
}

TEST_F(HistoryLibraryViewTest, ThePreviewPaneShowsTheEmptyStateWhileTheGroupListShows)
{
    show(5);
    HistoryPreviewPane *pane = view->previewPane();
    // While the group list shows, no clip is previewed.
    EXPECT_FALSE(pane->shownClip());
    EXPECT_TRUE(pane->emptyState()->isVisibleTo(pane));
    state().openGroup(0);
    ASSERT_TRUE(pane->shownClip());
    EXPECT_EQ(pane->imageMenuButton(), nullptr) << "a plain text has no picture menu";
    // Guarded pointer: it becomes null once the preview widget for the first clip is deleted.
    QPointer<QWidget> firstPreview = pane->preview();
    state().moveSelection(1);
    EXPECT_TRUE(firstPreview.isNull()) << "another clip gets a new preview";
    // Leaving the group clears the preview back to the empty state.
    state().leaveGroup();
    EXPECT_FALSE(pane->shownClip());
    EXPECT_TRUE(pane->emptyState()->isVisibleTo(pane));
}

TEST_F(HistoryLibraryViewTest, ThePictureMenuAndItsEnabledRules)
{
    show(2);
    // The picture is committed as the newest clip, so it is the first row of group 0 and is shown
    // in the preview.
    addPicture(png(40, 30));
    state().openGroup(0);
    HistoryPreviewPane *pane = view->previewPane();
    ASSERT_NE(pane->imageMenuButton(), nullptr);
    EXPECT_EQ(pane->imageMenuButton()->width(), 28);
    QStringList entries;
    for (QAction *action : pane->imageMenu()->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries,
              (QStringList{Texts::copyImage, Texts::exportPNG, QStringLiteral("-"), Texts::readText, Texts::readQR}));
    // Enabled flags of the menu entries with the separator skipped: copy, export, read text, read
    // QR.
    const auto enabled = [pane] {
        QList<bool> result;
        for (QAction *action : pane->imageMenu()->actions()) {
            if (!action->isSeparator())
                result.append(action->isEnabled());
        }
        return result;
    };
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true}));

    Preferences preferences = model->preferences();
    preferences.qrEnabled = false;
    model->setPreferences(preferences);
    // Turning QR off disables only the last entry.
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, false}));
    preferences.qrEnabled = true;
    model->setPreferences(preferences);

    recognition->timing = FakeRecognition::Timing::whenReleased;
    model->capture().recognize(image(10, 10), true, std::nullopt);
    // A busy recognition disables both recognition entries, whatever the switches say.
    EXPECT_EQ(enabled(), (QList<bool>{true, true, false, false})) << "busy: only the recognition entries";
    recognition->release();
    runner.settle();
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true}));
}

TEST_F(HistoryLibraryViewTest, RecognitionDecodesThePictureAndUndecodableDataDoesNothing)
{
    show(1);
    addPicture(png(64, 48));
    state().openGroup(0);
    // Decoding comes first on queued work, so the capture becomes busy only after settle().
    view->previewPane()->recognize(false);
    EXPECT_FALSE(model->capture().busy()) << "decoded off the main thread first";
    runner.settle();
    EXPECT_TRUE(model->capture().busy());
    // Cancelled so the later cases start from an idle capture.
    model->capture().cancelRecognition();
    runner.settle();
    // The recognizer was handed the decoded 64 × 48 picture.
    EXPECT_EQ(recognition->lastSize, QSize(64, 48));
    // Calls made so far; neither bad input below may add one.
    const int calls = recognition->calls();

    // Bytes that are no picture, and a picture over the size rule.
    for (const QByteArray &data : {QByteArray("not a picture at all"), png(32'769, 1)}) {
        state().setSelected(addPicture(data).id);
        // The preview must show the new clip with its bytes intact before recognition is tried.
        ASSERT_EQ(view->previewPane()->shownClip()->imageData(), data);
        view->previewPane()->recognize(true);
        runner.settle();
        EXPECT_FALSE(model->capture().busy());
        EXPECT_EQ(recognition->calls(), calls);
        // Both are dropped quietly: no capture, no recognizer call, no toast.
        EXPECT_TRUE(toasts.isEmpty()) << "nothing is reported";
    }
}

TEST_F(HistoryLibraryViewTest, ARecognitionResultForAnotherClipIsDropped)
{
    show(1);
    addPicture(png(64, 48));
    state().openGroup(0);
    view->previewPane()->recognize(false);
    // The selection moves before the decode finishes, so the pending result belongs to a clip that
    // is no longer shown and is dropped.
    state().moveSelection(1); // the text clip
    runner.settle();
    EXPECT_FALSE(model->capture().busy());
    EXPECT_EQ(recognition->calls(), 0);
}

TEST_F(HistoryLibraryViewTest, ExportWritesThePNGOrShowsTheFailureAndLeavesNoFile)
{
    show(0);
    addPicture(png(20, 10));
    state().openGroup(0);
    HistoryPreviewPane *pane = view->previewPane();

    const QString target = dir.filePath(QStringLiteral("out.png"));
    // The save stub returns this path; the export runs as queued work, hence settle().
    exportPath = target;
    pane->exportImage();
    runner.settle();
    // The proposed file name is fixed and not derived from the clip.
    EXPECT_EQ(proposedNames, QStringList{QStringLiteral("Ostrel.png")});
    QImage written(target);
    EXPECT_EQ(written.size(), QSize(20, 10));
    EXPECT_TRUE(failures.isEmpty());

    // A folder that does not exist makes the write fail.
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/out.png"));
    exportPath = missing;
    pane->exportImage();
    runner.settle();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().message, Texts::exportFailed);
    EXPECT_FALSE(failures.first().informativeText.isEmpty());
    EXPECT_EQ(failures.first().kind, AlertKind::error);
    // A failed export leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(missing));

    // Cancelling writes nothing and shows no alert, so the failure count stays 1.
    exportPath.reset(); // cancelled
    pane->exportImage();
    runner.settle();
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(HistoryLibraryViewTest, DeleteSelectsTheGroupsFirstClipAndUndoRestoresIt)
{
    show(30);
    state().openGroup(0);
    state().moveSelection(4);
    const QString doomed = selectedText();
    // Button 0 confirms the deletion.
    alerts->answer(0);
    view->previewPane()->deleteButton()->click();
    EXPECT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(model->editing().historyCount(), 29);
    // After a deletion the selection goes to the group's first clip, newest(0), not to the
    // neighbouring row.
    EXPECT_EQ(selectedText(), newest(0));

    // The row's menu now offers the undo.
    std::unique_ptr<QMenu> menu(list()->contextMenuFor(list()->rows()->clipAt(2)));
    QStringList entries;
    for (QAction *action : menu->actions())
        entries.append(action->text());
    EXPECT_EQ(entries,
              (QStringList{Texts::preview, Texts::copy, Texts::saveAsTemplate, Texts::deleteClip, Texts::undoDelete}));
    // Triggering the undo brings the deleted clip back; its text is looked up among the state's
    // items.
    menu->actions().last()->trigger();
    EXPECT_EQ(model->editing().historyCount(), 30);
    bool restored = false;
    for (const Clip &clip : state().items())
        restored = restored || clip.text == doomed;
    EXPECT_TRUE(restored);

    // A cancelled deletion keeps the clip; the menu's first entry selects.
    alerts->answer(1);
    menu.reset(list()->contextMenuFor(list()->rows()->clipAt(3)));
    const QUuid third = list()->rows()->clipAt(3).id;
    // Entry 3 is Delete; refused, so the count stays 30.
    menu->actions()[3]->trigger();
    EXPECT_EQ(model->editing().historyCount(), 30);
    // This menu was built after the undo was used, so it has only the four plain entries.
    EXPECT_EQ(menu->actions().size(), 4) << "no undo offered when the menu was built without one";
    menu->actions()[0]->trigger();
    // Entry 0 is Preview, which selects the row's clip.
    EXPECT_EQ(state().selected(), third);
}

TEST_F(HistoryLibraryViewTest, CopyButtonsAndSaveAsTemplate)
{
    show(3);
    state().openGroup(0);
    QList<Clip> editorRequests;
    QObject::connect(model.get(), &AppModel::saveTemplateRequested,
                     [&](const Clip &clip) { editorRequests.append(clip); });
    HistoryPreviewPane *pane = view->previewPane();
    state().moveSelection(1);
    pane->copyButton()->click();
    EXPECT_EQ(boardText(), newest(1));
    // The copy button only copies; the key double records no paste.
    EXPECT_TRUE(keys->pastes.isEmpty()) << "no action of the pane pastes";
    pane->saveButton()->click();
    ASSERT_EQ(editorRequests.size(), 1);
    EXPECT_EQ(editorRequests.first().text, newest(1));
}

// In the self-check mode (the only one with the AI window) a clip goes to the AI
// window from its row's menu and the preview pane only when its text is not
// blank: a job would not run on one of white space alone.
TEST_F(HistoryLibraryViewTest, TheAIEntriesNeedATextThatIsNotBlank)
{
    QTemporaryDir check;
    ASSERT_TRUE(check.isValid());
    // Launched with a vault path, which turns on the self-check mode.
    launch(check.filePath(QStringLiteral("vault")));
    ASSERT_TRUE(model->isSelfCheck());
    QList<Clip> clips;
    // The first text holds only a space, a newline, a tab and U+3000, which trimmed() strips as
    // white space, so it is blank; the second trims to "本文".
    const QString texts[] = {QStringLiteral(" \n\t\u3000"), QStringLiteral(" 本文 ")};
    for (const QString &text : texts) {
        Clip clip = Clip::fromText(text, QStringLiteral("test"));
        // Usage times rise with the index, so the blank clip is the older one.
        clip.usedAt = Timestamp{700'000'000.0 + double(clips.size())};
        clips.append(clip);
    }
    ASSERT_TRUE(model->commit(clips));
    QList<Clip> handed;
    HistoryLibrarySeams seams;
    // Records any clip handed to the AI window; nothing is triggered here, so it must stay empty.
    seams.onAI = [&handed](const Clip &clip) { handed.append(clip); };
    view = std::make_unique<HistoryLibraryView>(historyLibraryModel(*model), ViewServices{}, seams);
    view->resize(1000, 700);
    view->show();
    state().openGroup(0);
    ASSERT_EQ(list()->rows()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const Clip clip = list()->rows()->clipAt(row);
        // Blank means empty after trimming; both the menu entry and the preview pane's AI button
        // depend on it.
        const bool blank = clip.text.toString().trimmed().isEmpty();
        SCOPED_TRACE(clip.text.toString().toStdString());
        std::unique_ptr<QMenu> menu(list()->contextMenuFor(clip));
        QStringList entries;
        for (QAction *action : menu->actions())
            entries.append(action->text());
        EXPECT_EQ(entries.contains(Texts::ai), !blank);
        state().setSelected(clip.id);
        EXPECT_EQ(view->previewPane()->aiButton() != nullptr, !blank);
    }
    EXPECT_TRUE(handed.isEmpty());
}

TEST_F(HistoryLibraryViewTest, TheStorageNoticeOffersTheReconnection)
{
    show(2);
    EXPECT_FALSE(view->storageNotice()->isVisibleTo(view.get()));
    // The store double fails its next apply, so the commit fails and leaves a storage error on the
    // model.
    store->failApply = true;
    QList<Clip> list = model->clips();
    list.append(Clip::fromText(QStringLiteral("x"), QString()));
    EXPECT_FALSE(model->commit(list));
    ASSERT_TRUE(model->storageError());
    EXPECT_TRUE(view->storageNotice()->isVisibleTo(view.get()));
    // The notice shows the model's own error text.
    EXPECT_EQ(view->storageText()->text(), *model->storageError());
    EXPECT_TRUE(view->reconnectButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->reconnectButton()->text(), Texts::reconnect);
}

TEST_F(HistoryLibraryViewTest, CtrlFFocusesTheSearchField)
{
    show(3);
    state().openGroup(0);
    // A key shortcut reaches the page only in an active window, so the test waits for activation
    // before the key press.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->header()->search()->hasFocus());
    EXPECT_EQ(view->header()->search()->objectName(), QStringLiteral("Ostrel.historySearch"));
}

// A row delegate paints from the roles alone: the current row is the one the
// subset says, with no application model or page state around.
TEST(HistoryRowDelegate, PaintsTheCurrentRowFromTheRole)
{
    // A bare list model and a subset over it, with no application model and no page state around
    // them.
    ClipListModel clips;
    clips.reset({Clip::fromText(QStringLiteral("一"), QString()), Clip::fromText(QStringLiteral("二"), QString())});
    ClipSubsetModel rows(clips);
    // Both clips are rows, but no row is current yet.
    rows.setIds({clips.clipAt(0).id, clips.clipAt(1).id});
    HistoryLibrarySeams seams;
    QListView list;
    list.setItemDelegate(new HistoryRowDelegate(seams, list.font(), &list));
    list.setModel(&rows);
    // With no background fill, any opaque pixel in a row comes from the delegate's painting.
    list.viewport()->setAutoFillBackground(false);
    list.resize(400, 200);
    list.show();
    // For each row, renders the viewport onto a transparent image and reads one pixel 6 pixels in
    // from the row's left edge, on its centre line.
    const auto highlighted = [&] {
        QImage image(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QList<bool> rowsLit;
        for (int row = 0; row < rows.rowCount(); ++row) {
            image.fill(Qt::transparent);
            list.viewport()->render(&image, {}, {}, QWidget::DrawChildren);
            const QRect rect = list.visualRect(rows.index(row, 0));
            rowsLit.append(qAlpha(image.pixel(rect.left() + 6, rect.center().y())) > 0);
        }
        return rowsLit;
    };
    EXPECT_EQ(highlighted(), (QList<bool>{false, false}));
    // Changing the subset's current id alone moves the highlight, which shows the delegate paints
    // from the role and not from the view's selection.
    rows.setCurrent(clips.clipAt(1).id);
    EXPECT_EQ(highlighted(), (QList<bool>{false, true}));
    rows.setCurrent(clips.clipAt(0).id);
    EXPECT_EQ(highlighted(), (QList<bool>{true, false}));
}

} // namespace
