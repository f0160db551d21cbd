/*
 * Tests AppModel::copy() against a fake pasteboard. It covers which flavours each kind of clip
 * writes and when nothing is written at all. It also covers how a large stored picture is read
 * back, and how copying moves a clip to the front. The AppModelCopy fixture starts the model and
 * its clipboard watch, so the tests can check that the model's own writes, which carry the self
 * marker, never come back as new clips. AppModelPaste adds a target window and records panel
 * closes and feedback for the automatic paste. The scheduler is advanced by hand in steps of 25,
 * the interval at which the paste rechecks the target, modifiers and keyboard before it sends a
 * single keystroke.
 */
#include "fixtures/AppModelFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>

namespace ostrel::test {
namespace {

// Encodes a solid red image of the given size as PNG, so a test can check the size after a round
// trip.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Returns the data of the first flavour of the given type in the item, or an empty array when no
// flavour has that type.
QByteArray flavour(const PasteboardItem &item, const QString &type)
{
    for (const PasteboardFlavour &f : item) {
        if (f.type == type)
            return f.data;
    }
    return {};
}

class AppModelCopy : public AppModelFixture {
protected:
    // start() and startMonitoring() run after the base SetUp, so the watch sees every write the
    // tests make.
    void SetUp() override
    {
        AppModelFixture::SetUp();
        start();
        model->watch().startMonitoring();
    }
};

TEST_F(AppModelCopy, EveryVariantWritesTheRightItemsWithTheMarker)
{
    // The third field is the item index: index 0 gets html and string, and index 2 gets string. An
    // all-flavour copy therefore writes two items in index order, and the unused index 1 produces
    // no empty item.
    Clip rich = Clip::make(ClipKind::text, QStringLiteral("rich text"),
                           {Representation{PasteboardType::string, "item two", 2},
                            Representation{PasteboardType::html, "<b>zero</b>", 0},
                            Representation{PasteboardType::string, "zero", 0}},
                           QString());
    // The QR clip holds text as well as the PNG, and the cases expect only the text to be written
    // even when plain is false.
    Clip qr = Clip::make(ClipKind::qr, QStringLiteral("https://example.org/qr"),
                         {Representation{PasteboardType::png, pngOf(4, 4), 0}}, QString());
    Clip image
        = Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, pngOf(3, 2), 0}}, QString());

    struct Case {
        const char *name;
        Clip clip;
        bool plain;
        bool imageOnly;
        QList<QStringList> types; // per item, without the marker
    };
    const Case cases[] = {
        {"all flavours by item",
         rich,
         false,
         false,
         {{PasteboardType::html, PasteboardType::string}, {PasteboardType::string}}},
        {"plain", rich, true, false, {{PasteboardType::string}}},
        {"qr is always plain", qr, false, false, {{PasteboardType::string}}},
        {"white space is content",
         Clip::fromText(QStringLiteral(" \t"), QString()),
         true,
         false,
         {{PasteboardType::string}}},
        {"image only", image, false, true, {{PasteboardType::png}}},
    };
    // All cases copy onto the same board, so only the last case's items remain afterwards, and the
    // PNG checks after the loop read those.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(model->copy(c.clip, {.plain = c.plain, .imageOnly = c.imageOnly}));
        ASSERT_EQ(board->items().size(), c.types.size());
        for (int i = 0; i < c.types.size(); ++i) {
            QStringList types;
            for (const PasteboardFlavour &f : board->items()[i]) {
                // The marker flavour is left out of the comparison and checked on its own below.
                if (f.type != AppModel::selfMarker())
                    types.append(f.type);
            }
            EXPECT_EQ(types, c.types[i]);
            EXPECT_EQ(flavour(board->items()[i], AppModel::selfMarker()), QByteArray("1"));
        }
        EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::copied));
    }
    // The last case is the image-only copy, so the board's first item holds the 3x2 PNG.
    EXPECT_EQ(flavour(board->items().first(), PasteboardType::png).isEmpty(), false);
    EXPECT_EQ(QImage::fromData(flavour(board->items().first(), PasteboardType::png)).size(), QSize(3, 2));

    // None of our own writes comes back as a new history clip.
    tick();
    EXPECT_TRUE(model->clips().isEmpty());
    // The last clipboard.write log line records success and intent as strings.
    const QJsonObject write = lastLine(QStringLiteral("clipboard.write"));
    EXPECT_EQ(write.value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    EXPECT_EQ(write.value(QStringLiteral("intent")).toString(), QStringLiteral("copy"));
}

// A large copied picture is kept in the store once recorded and read back
// whole for a paste and for an undone delete; a picture whose record is gone
// is never pasted as nothing.
TEST_F(AppModelCopy, APictureLeftInTheStoreIsPastedAndRestoredWhole)
{
    // Seeded random noise with full alpha compresses poorly, so the PNG reaches
    // Clip::storedBodyMinimum and its body is kept in the store.
    QImage noise(160, 160, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        // OR-ing 0xff000000 makes every pixel fully opaque.
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG", 0);
    ASSERT_GE(png.size(), Clip::storedBodyMinimum);
    // A picture with a caption: without the picture, a paste would still write the caption.
    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, "caption"},
                                       PasteboardFlavour{PasteboardType::png, png}}});
    // tick() lets the watch record the board contents as one clip.
    tick();
    ASSERT_EQ(model->clips().size(), 1);
    const Clip recorded = model->clips().first();
    ASSERT_TRUE(recorded.hasBodiesInStore());
    // imageBytes reports the full PNG size even though the body lives in the store.
    EXPECT_EQ(recorded.imageBytes(), png.size());

    // Copying reads the body back whole and writes it with the caption beside it.
    EXPECT_TRUE(model->copy(recorded));
    EXPECT_EQ(flavour(board->items().first(), PasteboardType::png), png);
    EXPECT_EQ(flavour(board->items().first(), PasteboardType::string), QByteArray("caption"));

    const auto withId = [this](const QUuid &id) -> std::optional<Clip> {
        for (const Clip &clip : model->clips()) {
            if (clip.id == id)
                return clip;
        }
        return std::nullopt;
    };
    // Removing the clip deletes its record, so the copy below must fail rather than write the
    // caption alone.
    model->editing().remove(recorded);
    ASSERT_FALSE(withId(recorded.id));
    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, "kept"}}});
    // The board is reset to a known item and its change count is noted, which proves below that
    // the failed copy wrote nothing.
    const qint64 changes = board->changeCount();
    EXPECT_FALSE(model->copy(recorded)) << "its record is gone";
    EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::copyFailed));
    EXPECT_EQ(board->changeCount(), changes);
    EXPECT_EQ(flavour(board->items().first(), PasteboardType::string), QByteArray("kept"));

    // Undoing the delete brings the clip back with its whole picture, both in the model and in the
    // store.
    model->editing().undoDelete();
    const std::optional<Clip> restored = withId(recorded.id);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->imageData(), std::optional<QByteArray>(png));
    const QList<Clip> stored = storedClips();
    // storedClips() reads what the store holds, so the picture is checked there as well.
    const auto image = std::find_if(stored.cbegin(), stored.cend(), [&](const Clip &c) { return c.id == recorded.id; });
    ASSERT_NE(image, stored.cend());
    EXPECT_EQ(image->imageData(), std::optional<QByteArray>(png));
}

TEST_F(AppModelCopy, NothingUsableLeavesTheClipboardAsItWas)
{
    // A clip the user copied, which every failing case below must leave on the board untouched.
    copyText(QStringLiteral("the user's clipboard"));
    const qint64 count = board->changeCount();
    Clip emptyText
        = Clip::make(ClipKind::text, QString(), {Representation{PasteboardType::html, "<p></p>", 0}}, QString());
    Clip emptyQR
        = Clip::make(ClipKind::qr, QString(), {Representation{PasteboardType::png, pngOf(2, 2), 0}}, QString());
    Clip noImage = Clip::fromText(QStringLiteral("text only"), QString());
    Clip noRepresentations = Clip::fromText(QStringLiteral("x"), QString());
    noRepresentations.representations.clear();
    Clip emptyCopy = Clip::fromText(QString(), QString()); // one plain-text flavour of zero bytes
    // A template emptied of its representations; copying it opens the template editor instead of
    // writing.
    Clip emptyTemplate = Clip::fromText(QString(), QString()).asTemplate(QStringLiteral("空"), defaultFolder, {});
    emptyTemplate.representations.clear();
    std::optional<Clip> editorOpenedWith;
    // Records the last clip sent to the template editor.
    QObject::connect(model.get(), &AppModel::saveTemplateRequested, [&](const Clip &clip) { editorOpenedWith = clip; });

    struct Case {
        const char *name;
        Clip clip;
        bool plain;
        bool imageOnly;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        // Writing the empty text would empty the user's clipboard and claim success.
        {"plain copy of an empty text", emptyText, true, false, AppModelTexts::copyFailed},
        {"qr clip without text", emptyQR, false, false, AppModelTexts::copyFailed},
        {"only empty flavours", emptyCopy, false, false, AppModelTexts::copyFailed},
        {"image only without an image", noImage, false, true, AppModelTexts::noImage},
        {"no representations", noRepresentations, false, false, std::nullopt},
        {"empty template", emptyTemplate, false, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // flash sets a known notice, so a case that sets no notice of its own can be told apart:
        // it must leave the flashed text in place.
        model->flash(QStringLiteral("-"));
        EXPECT_FALSE(model->copy(c.clip, {.plain = c.plain, .imageOnly = c.imageOnly}));
        EXPECT_EQ(board->changeCount(), count);
        EXPECT_EQ(model->notice(), c.notice ? c.notice : std::optional<QString>(QStringLiteral("-")));
    }
    // The last clip sent to the editor is the empty template.
    ASSERT_TRUE(editorOpenedWith);
    EXPECT_EQ(editorOpenedWith->id, emptyTemplate.id);
    EXPECT_EQ(flavour(board->items().first(), PasteboardType::string), QByteArray("the user's clipboard"));
}

TEST_F(AppModelCopy, RefusedWriteIsReportedAndLogged)
{
    // The fake board refuses every write; copy returns false and logs success as false.
    board->setRefusesWrites(true);
    EXPECT_FALSE(model->copy(Clip::fromText(QStringLiteral("x"), QString())));
    EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::copyFailed));
    EXPECT_EQ(lastLine(QStringLiteral("clipboard.write")).value(QStringLiteral("success")).toString(),
              QStringLiteral("false"));
}

TEST_F(AppModelCopy, MoveToFrontCommitsOnlyStoredClips)
{
    copyText(QStringLiteral("stored"));
    tick();
    ASSERT_EQ(model->clips().size(), 1);
    Clip templ = Clip::fromText(QStringLiteral("body"), QString()).asTemplate(QStringLiteral("t"), defaultFolder, {});
    // commit stores the recorded clip together with a template.
    ASSERT_TRUE(model->commit(model->clips() + QList<Clip>{templ}));
    const Clip stored = model->clips().first();
    // Time moves on before the copies so that a new usedAt can be later than the stored one; the
    // upserts are cleared so that only the copies' writes are counted.
    scheduler->advance(3000);
    store->upserts.clear();

    EXPECT_TRUE(model->copy(stored));
    // One upsert batch, holding just the copied clip.
    ASSERT_EQ(store->upserts.size(), 1);
    ASSERT_EQ(store->upserts.first().size(), 1);
    EXPECT_GT(model->clips().first().usedAt, stored.usedAt);

    EXPECT_TRUE(model->copy(templ));
    EXPECT_GT(model->clips().last().usedAt, templ.usedAt) << "templates move to the front as well";

    store->upserts.clear();
    // A clip that is not in the history is copied without any store write.
    EXPECT_TRUE(model->copy(Clip::fromText(QStringLiteral("a QR candidate"), QString())));
    EXPECT_TRUE(store->upserts.isEmpty());

    // With moveToFront off, copying a stored clip changes neither the list nor the store.
    Preferences p = model->preferences();
    p.moveToFront = false;
    model->setPreferences(p);
    const QList<Clip> before = model->clips();
    EXPECT_TRUE(model->copy(before.first()));
    EXPECT_EQ(model->clips(), before);
    EXPECT_TRUE(store->upserts.isEmpty());
}

// The automatic paste into the previous application.
class AppModelPaste : public AppModelCopy {
public:
    void SetUp() override
    {
        AppModelCopy::SetUp();
        // The target has pid 4242 and window 99. No window is in front until one is activated, and
        // activation brings the window to the front.
        target = RunningApplication{4242, QStringLiteral("gedit"), QStringLiteral("Text Editor"), 99};
        workspace->frontmost = std::nullopt;
        workspace->activationBringsToFront = true;
        model->setPreviousApplication(target);
        QObject::connect(model.get(), &AppModel::closePanelRequested, [this] { ++panelsClosed; });
        QObject::connect(model.get(), &AppModel::feedbackRequested, [this](const QString &text, bool success) {
            feedback.append({text, success});
        });
    }

    // Every paste copies the same text clip with paste set.
    bool paste() { return model->copy(Clip::fromText(QStringLiteral("pasted"), QString()), {.paste = true}); }

    RunningApplication target;
    int panelsClosed = 0;
    QList<QPair<QString, bool>> feedback;
};

TEST_F(AppModelPaste, SentOnceTheTargetIsInFrontWithoutModifiers)
{
    workspace->modifiers = 0x200; // Shift held
    // paste() returns true once the clip is written; the keystroke comes later, from the
    // scheduler.
    ASSERT_TRUE(paste());
    EXPECT_EQ(panelsClosed, 1);
    // The panel closes and the target window is activated at once, in the call itself.
    EXPECT_EQ(workspace->windowActivations, QList<quint64>{target.window});
    EXPECT_FALSE(model->notice()) << "no notice for a paste";
    // Ten checks pass with the modifier held, and nothing is sent.
    scheduler->advance(25 * 10);
    EXPECT_TRUE(keys->pastes.isEmpty()) << "nothing while Shift is held";
    EXPECT_TRUE(workspace->keyboardChords.isEmpty()) << "the keyboard is not taken while the paste waits";
    workspace->modifiers = 0;
    // One more check after the release sends exactly one keystroke and takes the keyboard once for
    // it.
    scheduler->advance(25);
    ASSERT_EQ(keys->pastes.size(), 1);
    EXPECT_EQ(workspace->keyboardChords.size(), 1);
    EXPECT_EQ(keys->pastes.first(), target);
    EXPECT_EQ(lastLine(QStringLiteral("paste.sent")).value(QStringLiteral("targetPID")).toString(),
              QStringLiteral("4242"));
    EXPECT_EQ(lastLine(QStringLiteral("clipboard.write")).value(QStringLiteral("intent")).toString(),
              QStringLiteral("paste"));
    scheduler->advance(2000);
    // No further keystroke follows, however long the scheduler runs.
    EXPECT_EQ(keys->pastes.size(), 1);
    EXPECT_TRUE(model->clips().isEmpty()) << "our write is not recorded";
}

TEST_F(AppModelPaste, GivesUpWithANoticeWhenTheStateChanges)
{
    struct Case {
        const char *name;
        std::function<void(AppModelPaste &)> change;
    };
    const Case cases[] = {
        {"target window closed", [](AppModelPaste &t) { t.workspace->closedWindows.append(t.target.window); }},
        {"clipboard changed", [](AppModelPaste &t) { t.copyText(QStringLiteral("someone else")); }},
        {"trust lost", [](AppModelPaste &t) { t.accessibility->trusted = false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a trusted state with no closed windows, and a modifier is held so
        // that the paste is still waiting when the change is made.
        workspace->closedWindows.clear();
        accessibility->trusted = true;
        workspace->modifiers = 0x100; // Command held: the paste waits
        ASSERT_TRUE(paste());
        // Four checks pass while waiting; then the change is made, and the next check gives up
        // with the state-change notice.
        scheduler->advance(100);
        c.change(*this);
        scheduler->advance(25);
        EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::pasteStoppedStateChanged));
        workspace->modifiers = 0;
        // Releasing the modifier afterwards sends nothing, because the paste was already stopped.
        scheduler->advance(2000);
        EXPECT_TRUE(keys->pastes.isEmpty());
    }
}

TEST_F(AppModelPaste, ModifiersHeldUntilTheTimeOutCancelThePaste)
{
    workspace->modifiers = 0x1000; // Control
    ASSERT_TRUE(paste());
    // 39 checks with the modifier held do not cancel and the 40th does, so the wait lasts 40
    // checks of 25, 1000 in all.
    scheduler->advance(25 * 39);
    EXPECT_FALSE(stages().contains(QStringLiteral("paste.cancelled")));
    scheduler->advance(25);
    EXPECT_EQ(lastLine(QStringLiteral("paste.cancelled")).value(QStringLiteral("reason")).toString(),
              QStringLiteral("target-or-modifiers-timeout"));
    // The notice names the paste key of the target.
    EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::pasteGaveUp(PasteChord::ControlV)));
    workspace->modifiers = 0;
    scheduler->advance(1000);
    EXPECT_TRUE(keys->pastes.isEmpty());
}

TEST_F(AppModelPaste, FailedKeystrokeAndMissingTargetFallBackToAManualPaste)
{
    // The keystroke fails at the first check, and the model falls back to the manual-paste notice.
    keys->succeeds = false;
    ASSERT_TRUE(paste());
    scheduler->advance(25);
    EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::pasteGaveUp(PasteChord::ControlV)));

    // In both cases, with no previous application and with the model's own process as previous, no
    // keystroke is tried. The clip is still copied, and a success feedback is requested at once.
    for (std::optional<RunningApplication> none :
         {std::optional<RunningApplication>(),
          std::optional<RunningApplication>(RunningApplication{
              QCoreApplication::applicationPid(), QStringLiteral("ostrel"), QStringLiteral("Ostrel"), 1})}) {
        feedback.clear();
        model->setPreviousApplication(none);
        ASSERT_TRUE(paste());
        ASSERT_EQ(feedback.size(), 1);
        EXPECT_EQ(feedback.first().first, QStringLiteral("コピーしました。貼り付け先で⌃V"));
        EXPECT_TRUE(feedback.first().second);
    }
}

// The paste goes to the window the user left, known by its window alone (Tk,
// Java and Wine windows name no process), beside another application; when
// that window is gone or unknown the clip is copied and nothing is typed,
// neither into another window of its application nor into the one in front.
// The key the notice names is made to paste the clip (Shift+Insert reads
// PRIMARY, which then holds it too).
TEST_F(AppModelPaste, OnlyTheWindowTheUserLeftGetsTheKeystroke)
{
    // Window IDs tell apart the two windows that share pid 777, and the first window has pid 0, so
    // it is known by its window alone.
    const RunningApplication tk{0, QStringLiteral("Wish"), QStringLiteral("Wish"), 0x400010};
    const RunningApplication terminal{777, QStringLiteral("XTerm"), QStringLiteral("xterm"), 0x600001};
    const RunningApplication otherTerminal{777, QStringLiteral("XTerm"), QStringLiteral("xterm"), 0x600099};
    workspace->windows = {tk, terminal, otherTerminal};

    // A window without a process: activated and pasted into, not the terminal beside it.
    workspace->frontmost = terminal;
    // The previous application is the window with pid 0, while a window with pid 777 is in front.
    model->setPreviousApplication(tk);
    ASSERT_TRUE(paste());
    scheduler->advance(25);
    ASSERT_EQ(keys->pastes.size(), 1);
    EXPECT_EQ(keys->pastes.first().window, tk.window);
    EXPECT_EQ(workspace->windowActivations, QList<quint64>{tk.window});
    EXPECT_EQ(lastLine(QStringLiteral("paste.sent")).value(QStringLiteral("targetWindow")).toString(),
              QString::number(tk.window));

    struct Case {
        const char *name;
        RunningApplication previous;
        RunningApplication inFront;
        QList<quint64> closed;
        bool bringsToFront;
        QString says;
        PasteChord key;
    };
    // No case types anything. Each case expects only activations of the window left, plus one
    // prepared paste key that fits the target. The pid-777 windows get Shift+Insert from PRIMARY,
    // the pid-778 window gets Control+Shift+V, and the pid-0 window gets Control+V.
    const Case cases[] = {
        {"the window closed, its application runs on",
         terminal,
         otherTerminal,
         {terminal.window},
         true,
         QStringLiteral("コピーしました。貼り付け先で⇧Insert"),
         PasteChord::ShiftInsertFromPrimary},
        {"the window closed, no process known",
         tk,
         terminal,
         {tk.window},
         true,
         QStringLiteral("コピーしました。貼り付け先で⌃V"),
         PasteChord::ControlV},
        {"no window known",
         RunningApplication{777, QStringLiteral("XTerm"), QStringLiteral("xterm"), 0},
         terminal,
         {},
         true,
         QStringLiteral("コピーしました。貼り付け先で⇧Insert"),
         PasteChord::ShiftInsertFromPrimary},
        {"a terminal's window closed",
         RunningApplication{778, QStringLiteral("kitty"), QStringLiteral("kitty"), 0x700001},
         terminal,
         {0x700001},
         true,
         QStringLiteral("コピーしました。貼り付け先で⌃⇧V"),
         PasteChord::ControlShiftV},
        {"another window of its application stays in front",
         terminal,
         otherTerminal,
         {},
         false,
         QStringLiteral("コピー済みです。元のアプリで⇧Insertを押してください。"),
         PasteChord::ShiftInsertFromPrimary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keys->pastes.clear();
        keys->preparedKeys.clear();
        feedback.clear();
        workspace->windowActivations.clear();
        workspace->closedWindows = c.closed;
        workspace->activationBringsToFront = c.bringsToFront;
        workspace->frontmost = c.inFront;
        model->setPreviousApplication(c.previous);
        const qint64 count = board->changeCount();
        ASSERT_TRUE(paste()) << "the clip is copied";
        EXPECT_NE(board->changeCount(), count);
        // 50 checks, longer than the 40-check wait, so any late keystroke would show up.
        scheduler->advance(25 * 50);
        EXPECT_TRUE(keys->pastes.isEmpty());
        for (const quint64 window : std::as_const(workspace->windowActivations))
            EXPECT_EQ(window, c.previous.window) << "only the window left is brought back";
        // The notice is read when no feedback came, as in the last case, where another window of
        // the application stays in front.
        const QString said = feedback.isEmpty() ? model->notice().value_or(QString()) : feedback.last().first;
        EXPECT_EQ(said, c.says);
        // Exactly one paste key is prepared per case, even though nothing is typed.
        EXPECT_EQ(keys->preparedKeys, QList<PasteChord>{c.key});
    }
}

// The window in front is not where the keys go while another window holds the
// input focus, or another client grabs the keyboard or a key of the paste
// chord (a hot key of its own). The focus is looked at on each check, and the
// paste waits while it is elsewhere: given up (copied only, with the target's
// paste key) when that lasts the whole wait, sent once the focus is back. The
// grabs are seen by the one check that takes the keyboard, just before the
// keys: its answer decides at once, and the keyboard is never taken again.
TEST_F(AppModelPaste, NoKeystrokeWhileTheKeysGoElsewhere)
{
    struct Case {
        const char *name;
        Workspace::KeyboardInput keyboard;
        QString reason;
        int checks; // until the paste is given up
        // checks is the number of focus looks made until the paste is given up, and fullChecks is
        // the number of times the keyboard is taken.
        qsizetype fullChecks;
    };
    // A grab is seen at the first full check and ends the paste after one look. A focus elsewhere
    // lasts all 40 looks, and the keyboard is never taken.
    const Case cases[] = {
        {"another client grabs the keyboard", Workspace::KeyboardInput::grabbed, QStringLiteral("keyboard-grabbed"), 1,
         1},
        {"the input focus is in another window", Workspace::KeyboardInput::focusElsewhere,
         QStringLiteral("keyboard-focus-elsewhere"), 40, 0},
        {"another client grabs the paste key", Workspace::KeyboardInput::pasteKeyGrabbed,
         QStringLiteral("paste-key-grabbed"), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        keys->pastes.clear();
        feedback.clear();
        workspace->keyboardChords.clear();
        workspace->focusLooks = 0;
        workspace->keyboard = c.keyboard;
        ASSERT_TRUE(paste());
        // One check short of giving up, nothing has been sent or said.
        scheduler->advance(25 * (c.checks - 1));
        EXPECT_TRUE(keys->pastes.isEmpty());
        EXPECT_TRUE(feedback.isEmpty());
        scheduler->advance(25);
        EXPECT_TRUE(keys->pastes.isEmpty());
        EXPECT_EQ(lastLine(QStringLiteral("paste.cancelled")).value(QStringLiteral("reason")).toString(), c.reason);
        ASSERT_EQ(feedback.size(), 1);
        EXPECT_EQ(feedback.first().first, QStringLiteral("コピーしました。貼り付け先で⌃V"));
        EXPECT_EQ(workspace->focusLooks, c.checks);
        EXPECT_EQ(workspace->keyboardChords.size(), c.fullChecks);
        // Nothing is tried after it.
        workspace->keyboard = Workspace::KeyboardInput::reachesWindow;
        scheduler->advance(2000);
        EXPECT_TRUE(keys->pastes.isEmpty());
        EXPECT_EQ(workspace->keyboardChords.size(), c.fullChecks);
    }

    // The focus back within the wait: the keyboard is taken once, and the
    // paste sent.
    workspace->keyboardChords.clear();
    // The focus stays elsewhere for ten checks and then returns, so the eleventh check sends.
    workspace->keyboard = Workspace::KeyboardInput::focusElsewhere;
    ASSERT_TRUE(paste());
    scheduler->advance(25 * 10);
    EXPECT_TRUE(keys->pastes.isEmpty());
    workspace->keyboard = Workspace::KeyboardInput::reachesWindow;
    scheduler->advance(25);
    ASSERT_EQ(keys->pastes.size(), 1);
    EXPECT_EQ(keys->pastes.first(), target);
    EXPECT_EQ(workspace->keyboardChords, QList<PasteChord>{PasteChord::ControlV});

    // A terminal's paste key is the one asked about, and named when its paste
    // is given up.
    const RunningApplication terminal{777, QStringLiteral("XTerm"), QStringLiteral("xterm"), 0x600001};
    workspace->windows = {terminal};
    model->setPreviousApplication(terminal);
    // A grab ends the paste at the first check, and the notice names the terminal's Shift+Insert.
    workspace->keyboard = Workspace::KeyboardInput::grabbed;
    feedback.clear();
    ASSERT_TRUE(paste());
    scheduler->advance(25);
    ASSERT_EQ(feedback.size(), 1);
    EXPECT_EQ(feedback.first().first, QStringLiteral("コピーしました。貼り付け先で⇧Insert"));
    EXPECT_EQ(workspace->keyboardChords.last(), PasteChord::ShiftInsertFromPrimary);
    // The PRIMARY-based key is prepared as well, so that Shift+Insert pastes the clip.
    EXPECT_TRUE(keys->preparedKeys.contains(PasteChord::ShiftInsertFromPrimary));
}

TEST_F(AppModelPaste, WithoutTrustNothingIsWritten)
{
    // Without accessibility trust, paste() writes nothing and marks paste as unavailable.
    accessibility->trusted = false;
    const qint64 count = board->changeCount();
    EXPECT_FALSE(paste());
    EXPECT_EQ(board->changeCount(), count);
    EXPECT_FALSE(model->pasteAvailable());
    EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::pasteNeedsAccessibility));
    EXPECT_EQ(lastLine(QStringLiteral("paste.blocked")).value(QStringLiteral("reason")).toString(),
              QStringLiteral("accessibility-not-granted"));
    // The housekeeping raises it again once trust is back.
    accessibility->trusted = true;
    // housekeeping() looks at trust again and makes paste available once more.
    housekeeping();
    EXPECT_TRUE(model->pasteAvailable());
}

TEST_F(AppModelPaste, TwoOverlappingPastesStopTheOlderOne)
{
    workspace->modifiers = 0x800; // Option
    ASSERT_TRUE(paste());
    // Two checks pass with the modifier held; the second paste then stops the first one, whose
    // next check reports the state change.
    scheduler->advance(50);
    ASSERT_TRUE(paste());
    scheduler->advance(25);
    EXPECT_EQ(model->notice(), std::optional<QString>(AppModelTexts::pasteStoppedStateChanged));
    workspace->modifiers = 0;
    // Once the modifier is released, only the newer paste sends its keystroke.
    scheduler->advance(25);
    EXPECT_EQ(keys->pastes.size(), 1) << "the newer paste goes through";
}

} // namespace
} // namespace ostrel::test
