// The model against the real X11 clipboard, window manager and XTEST: it copies
// a clip and pastes it into a window of another process of ours.

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/KeyCodes.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/X11Pasteboard.h"
#include "platform/scheduler/QtScheduler.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11Workspace.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace ostrel::test {
namespace {

const QString pastedText = QStringLiteral("Ostrel 貼り付け 123");

// The model's services on the real X server: its clipboard, workspace, XTEST.
AppModel::Services x11Services(const QTemporaryDir &dir, std::shared_ptr<X11Workspace> workspace)
{
    AppModel::Services services;
    services.pasteboard = std::make_shared<X11Pasteboard>();
    services.workspace = std::move(workspace);
    services.keys = std::make_shared<X11KeySynthesizer>();
    services.accessibility = std::make_shared<X11Accessibility>();
    services.scheduler = std::make_shared<QtScheduler>();
    services.keyStore = std::make_shared<MemoryKeyStore>();
    services.applicationDirectory = dir.filePath(QStringLiteral("Ostrel"));
    return services;
}

// Has another application copy `text` and waits until the model records it:
// whatever the model's watch saw before that copy has been recorded by then.
::testing::AssertionResult recordsACopyOfAnotherApplication(AppModel &model, const QString &text)
{
    QProcess owner;
    owner.start(QStringLiteral(OSTREL_PASTEBOARD_OWNER), {QStringLiteral("--series=1,0,") + text});
    if (!owner.waitForStarted(5000))
        return ::testing::AssertionFailure() << "the clipboard owner did not start";
    const bool recorded = waitUntil(
        [&] {
            const QList<Clip> clips = model.clips();
            return std::any_of(clips.cbegin(), clips.cend(),
                               [&](const Clip &clip) { return clip.text == text + QLatin1Char('1'); });
        },
        20000);
    owner.kill();
    owner.waitForFinished(5000);
    if (!recorded)
        return ::testing::AssertionFailure() << "the copy of another application was never recorded";
    return ::testing::AssertionSuccess();
}

// The paste target in a process of its own, its window made active as a user
// would make it; the process is ended with the object.
class PasteTargetProcess {
public:
    PasteTargetProcess()
    {
        process.setProgram(QStringLiteral(OSTREL_PASTE_TARGET));
        process.setArguments({pastedText});
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output += process.readAllStandardOutput(); });
    }
    ~PasteTargetProcess()
    {
        if (process.state() != QProcess::NotRunning)
            process.kill();
        process.waitForFinished(5000);
    }
    PasteTargetProcess(const PasteTargetProcess &) = delete;
    PasteTargetProcess &operator=(const PasteTargetProcess &) = delete;

    ::testing::AssertionResult start()
    {
        process.start();
        if (!process.waitForStarted(5000))
            return ::testing::AssertionFailure() << "the paste target did not start";
        // The child names its window once it is shown; it is then made active
        // as a user would (a window manager ignores a window's own request at
        // start-up).
        const auto readyLine = [&] {
            const qsizetype start = output.indexOf("READY ");
            const qsizetype end = start < 0 ? -1 : output.indexOf('\n', start);
            return end < 0 ? QByteArray() : output.mid(start + 6, end - start - 6);
        };
        if (!waitUntil([&] { return !readyLine().isEmpty(); }, 15000))
            return ::testing::AssertionFailure() << "the target window was not shown: " << output.constData();
        window = readyLine().toULongLong();
        if (window == 0)
            return ::testing::AssertionFailure() << output.constData();
        if (!makeActive(window))
            return ::testing::AssertionFailure() << "the target window never became active";
        return ::testing::AssertionSuccess();
    }
    bool pasted() const { return output.contains("TEXT:" + pastedText.toUtf8() + "\n"); }

    QProcess process;
    QByteArray output;
    quint64 window = 0;
};

// The diagnostic log's text so far.
QByteArray logText()
{
    QFile log(DiagnosticLog::filePath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// The workspace of the X server, counting how often the model has looked at
// the held modifiers (once a check of a waiting paste).
class CountingWorkspace : public X11Workspace {
public:
    quint32 modifierFlags() override
    {
        ++modifierLooks;
        return X11Workspace::modifierFlags();
    }
    int modifierLooks = 0;
};

// A model on the real X server whose paste target is the window of the paste
// target process, with its diagnostic log and the toasts it asks for.
struct PasteSession {
    QTemporaryDir dir;
    PasteTargetProcess child;
    std::shared_ptr<CountingWorkspace> workspace;
    std::unique_ptr<AppModel> model;
    QStringList toasts;

    ~PasteSession()
    {
        model.reset();
        DiagnosticLog::setDirectory({});
    }

    ::testing::AssertionResult start()
    {
        if (!dir.isValid())
            return ::testing::AssertionFailure() << "no temporary folder";
        DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
        if (::testing::AssertionResult started = child.start(); !started)
            return started;
        workspace = std::make_shared<CountingWorkspace>();
        if (!waitUntil(
                [&] {
                    const auto front = workspace->frontmostApplication();
                    return front && front->pid == child.process.processId();
                },
                15000))
            return ::testing::AssertionFailure() << "the target window is not the frontmost application";
        model = std::make_unique<AppModel>(x11Services(dir, workspace));
        if (!model->pasteAvailable())
            return ::testing::AssertionFailure() << "XTEST is needed to post keys";
        model->setPreviousApplication(workspace->frontmostApplication());
        QObject::connect(model.get(), &AppModel::feedbackRequested,
                         [this](const QString &text, bool) { toasts.append(text); });
        return ::testing::AssertionSuccess();
    }

    // Copies the clip of the tests with the automatic paste.
    bool copyAndPaste() { return model->copy(Clip::fromText(pastedText, QStringLiteral("test")), {.paste = true}); }
};

TEST(AppModelX11, CopiesAndPastesIntoTheFrontmostWindowOfAnotherApplication)
{
    OSTREL_REQUIRE_X11();
    WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();
    // The target window in a process of its own (a paste into this process is refused).
    PasteSession session;
    ASSERT_TRUE(session.start());
    AppModel &model = *session.model;
    ASSERT_FALSE(model.storageError());
    model.watch().startMonitoring();

    bool closed = false;
    QObject::connect(&model, &AppModel::closePanelRequested, [&] { closed = true; });
    ASSERT_TRUE(session.copyAndPaste());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(waitUntil([&] { return session.child.pasted(); }, 10000))
        << "the child saw: " << session.child.output.constData();
    const QByteArray lines = logText();
    EXPECT_TRUE(lines.contains("\"stage\":\"paste.sent\""));
    EXPECT_FALSE(lines.contains("paste.cancelled"));

    // Our own write never comes back as a history clip: the copy of another
    // application after it is the only one recorded.
    ASSERT_TRUE(recordsACopyOfAnotherApplication(model, QStringLiteral("after the paste ")));
    EXPECT_EQ(model.clips().size(), 1);
}

// While another client grabs the keyboard (a core grab or an XInput 2 grab of
// the master keyboard), a keystroke would go to it, not to the window in front: the clip is only copied, and the paste
// is not claimed as sent. Once the grab is gone the same window gets the paste.
TEST(AppModelX11, NothingIsTypedWhileAnotherClientGrabsTheKeyboard)
{
    OSTREL_REQUIRE_X11();
    WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();
    PasteSession session;
    ASSERT_TRUE(session.start());

    for (const GrabKind kind : {GrabKind::core, GrabKind::xinput2}) {
        SCOPED_TRACE(kind == GrabKind::core ? "core" : "XInput 2");
        session.toasts.clear();
        const qsizetype logged = logText().size();
        KeyboardGrab grab(kind);
        ASSERT_TRUE(grab.isHeld());
        ASSERT_TRUE(session.copyAndPaste());
        EXPECT_TRUE(waitUntil([&] { return logText().mid(logged).contains("paste.cancelled"); }, 10000));
        const QByteArray log = logText().mid(logged);
        EXPECT_TRUE(log.contains("\"reason\":\"keyboard-grabbed\"")) << log.constData();
        EXPECT_FALSE(log.contains("paste.sent"));
        EXPECT_EQ(session.toasts, QStringList{QStringLiteral("コピーしました。貼り付け先で⌃V")});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), pastedText) << "the clip is copied";
    }
    EXPECT_FALSE(session.child.output.contains("TEXT:")) << session.child.output.constData();

    const qsizetype logged = logText().size();
    ASSERT_TRUE(makeActive(session.child.window));
    ASSERT_TRUE(session.copyAndPaste());
    EXPECT_TRUE(waitUntil([&] { return session.child.pasted(); }, 10000)) << session.child.output.constData();
    EXPECT_TRUE(logText().mid(logged).contains("paste.sent"));
}

// Another client's grab of a key of the paste chord on the root window (a
// global hot key or a key binding of its own, core or XInput 2, of the paste
// key with exactly Ctrl or with any modifiers, or of the Control key itself)
// would get the keystroke instead of the window in front: the clip is only
// copied, nothing is typed, nothing reaches the grabbing client, and the paste
// is not claimed as sent. A grab of another key is no reason to stop: the
// paste goes through.
TEST(AppModelX11, NothingIsTypedWhileAnotherClientGrabsThePasteKey)
{
    OSTREL_REQUIRE_X11();
    WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();
    PasteSession session;
    ASSERT_TRUE(session.start());

    constexpr uint32_t v = 0x76, b = 0x62, controlL = 0xffe3, controlR = 0xffe4;
    using enum GrabKind;
    const struct {
        const char *name;
        GrabKind kind;
        uint32_t keysym;
        uint16_t modifiers;
    } grabs[] = {
        {"Ctrl+V", core, v, KeyCodes::X11Control},
        {"V with any modifiers", core, v, XCB_MOD_MASK_ANY},
        {"Control_L alone", core, controlL, 0},
        {"XInput Ctrl+V", xinput2, v, KeyCodes::X11Control},
        {"XInput Control_L with any modifiers", xinput2, controlL, XCB_MOD_MASK_ANY},
    };
    for (const auto &c : grabs) {
        SCOPED_TRACE(c.name);
        session.toasts.clear();
        const qsizetype logged = logText().size();
        KeyGrab grab(c.keysym, c.modifiers, XCB_WINDOW_NONE, c.kind);
        ASSERT_TRUE(grab.isHeld());
        ASSERT_TRUE(makeActive(session.child.window));
        ASSERT_TRUE(session.copyAndPaste());
        EXPECT_TRUE(waitUntil([&] { return logText().mid(logged).contains("paste.cancelled"); }, 10000));
        const QByteArray log = logText().mid(logged);
        EXPECT_TRUE(log.contains("\"reason\":\"paste-key-grabbed\"")) << log.constData();
        EXPECT_FALSE(log.contains("paste.sent"));
        EXPECT_EQ(session.toasts, QStringList{QStringLiteral("コピーしました。貼り付け先で⌃V")});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), pastedText) << "the clip is copied";
        EXPECT_EQ(grab.keyPresses(), 0) << "the grabbing client got the keystroke";
    }
    EXPECT_FALSE(session.child.output.contains("TEXT:")) << session.child.output.constData();

    KeyGrab otherKey(b, KeyCodes::X11Control);
    ASSERT_TRUE(otherKey.isHeld());
    KeyGrab otherModifier(controlR, XCB_MOD_MASK_ANY, XCB_WINDOW_NONE, xinput2);
    ASSERT_TRUE(otherModifier.isHeld());
    const qsizetype logged = logText().size();
    ASSERT_TRUE(makeActive(session.child.window));
    ASSERT_TRUE(session.copyAndPaste());
    EXPECT_TRUE(waitUntil([&] { return session.child.pasted(); }, 10000)) << session.child.output.constData();
    EXPECT_TRUE(logText().mid(logged).contains("paste.sent"));
    EXPECT_FALSE(logText().mid(logged).contains("paste.cancelled")) << logText().constData();
}

// A paste takes the keyboard from the target at most once, however long it
// waits for the target to be ready and whatever the answer: each grab takes
// the input focus from the window for an instant (a completion pop-up or an
// input method's composition may end on it).
TEST(AppModelX11, APasteTakesTheKeyboardFromTheTargetAtMostOnce)
{
    OSTREL_REQUIRE_X11();
    WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();
    PasteSession session;
    ASSERT_TRUE(session.start());

    constexpr uint32_t v = 0x76;
    const struct {
        const char *name;
        // Another client grabs Ctrl+V on the root: the paste is given up.
        bool pasteKeyGrabbed;
        // Shift is held for a while after the copy: the paste waits.
        bool shiftHeld;
        const char *stage;
    } cases[] = {
        {"another client grabs the paste key", true, false, "paste.cancelled"},
        {"a modifier held for several checks", false, true, "paste.sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logged = logText().size();
        std::optional<KeyGrab> grab;
        if (c.pasteKeyGrabbed) {
            ASSERT_TRUE(grab.emplace(v, KeyCodes::X11Control).isHeld());
        }
        ASSERT_TRUE(makeActive(session.child.window));
        GrabFocusChanges focus(xcb_window_t(session.child.window));
        ASSERT_TRUE(focus.isWatching());
        std::optional<HeldKey> shift;
        if (c.shiftHeld) {
            ASSERT_TRUE(shift.emplace(QStringLiteral("shift")).isHeld());
        }
        ASSERT_TRUE(session.copyAndPaste());
        if (c.shiftHeld) {
            // Released once several checks found it held.
            const int before = session.workspace->modifierLooks;
            EXPECT_TRUE(waitUntil([&] { return session.workspace->modifierLooks >= before + 8; }));
            EXPECT_FALSE(logText().mid(logged).contains("paste."));
            shift.reset();
        }
        EXPECT_TRUE(waitUntil([&] { return logText().mid(logged).contains(c.stage); }, 10000))
            << logText().mid(logged).constData();
        if (!c.pasteKeyGrabbed) {
            EXPECT_TRUE(waitUntil([&] { return session.child.pasted(); }, 10000)) << session.child.output.constData();
        }
        // The grab's focus changes came before the answer that ended the paste.
        EXPECT_EQ(focus.taken(), 1);
        EXPECT_EQ(focus.givenBack(), 1);
    }
}

// xterm has no default key that pastes the CLIPBOARD: Shift+Insert pastes
// PRIMARY. A real xterm runs a shell that reads one line into a file; the
// model copies a clip and pastes it there.
TEST(AppModelX11, PastesIntoXtermThroughThePrimarySelection)
{
    OSTREL_REQUIRE_X11();
    const QString xterm = QStandardPaths::findExecutable(QStringLiteral("xterm"));
    if (xterm.isEmpty())
        OSTREL_SKIP_WITHOUT_SERVICE() << "xterm is not installed (scripts/install-deps installs it)";
    WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
    const QString windowFile = dir.filePath(QStringLiteral("window"));
    const QString lineFile = dir.filePath(QStringLiteral("line"));

    // xterm passes on the bytes of a UTF-8 selection only in a UTF-8 locale
    // (in "C" each Japanese character arrives as '#'). The shell names the
    // xterm window ($WINDOWID), then writes the line it reads; the file
    // appears whole.
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    terminal.setProcessEnvironment(environment);
    terminal.setProgram(xterm);
    terminal.setArguments({QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("printf %s \"$WINDOWID\" > \"$1\"; IFS= read -r line; "
                                          "printf %s \"$line\" > \"$2.part\" && mv \"$2.part\" \"$2\""),
                           QStringLiteral("sh"), windowFile, lineFile});
    terminal.setProcessChannelMode(QProcess::ForwardedChannels);
    terminal.start();
    ASSERT_TRUE(terminal.waitForStarted(5000));
    const auto cleanUp = qScopeGuard([&] {
        if (terminal.state() != QProcess::NotRunning) {
            terminal.terminate();
            if (!terminal.waitForFinished(5000))
                terminal.kill();
            terminal.waitForFinished(2000);
        }
        DiagnosticLog::setDirectory({});
    });

    const auto fileContents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitUntil([&] { return !fileContents(windowFile).isEmpty(); }, 15000)) << "xterm did not start";
    const quint64 window = fileContents(windowFile).toULongLong();
    ASSERT_NE(window, 0u);
    const auto windowClass = QtX11Connection::windowClass(xcb_window_t(window));
    ASSERT_TRUE(windowClass);
    EXPECT_EQ(windowClass->second, QStringLiteral("XTerm"));
    ASSERT_TRUE(makeActive(window)) << "the xterm window never became active";
    auto workspace = std::make_shared<X11Workspace>();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto front = workspace->frontmostApplication();
            return front && front->pid == terminal.processId();
        },
        15000))
        << "xterm is not the frontmost application";

    AppModel model(x11Services(dir, workspace));
    ASSERT_FALSE(model.storageError());
    ASSERT_TRUE(model.pasteAvailable()) << "XTEST is needed to post keys";
    model.watch().startMonitoring();
    model.setPreviousApplication(workspace->frontmostApplication());

    // The line feed ends the shell's read (xterm types it as Return).
    ASSERT_TRUE(model.copy(Clip::fromText(pastedText + QLatin1Char('\n'), QStringLiteral("test")), {.paste = true}));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(lineFile); }, 10000)) << "nothing reached the shell's input";
    EXPECT_EQ(fileContents(lineFile), pastedText.toUtf8());

    QFile log(DiagnosticLog::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains("\"stage\":\"paste.sent\""));
    EXPECT_FALSE(lines.contains("paste.cancelled"));

    // PRIMARY now holds the clip too; neither it nor our CLIPBOARD write
    // becomes a history clip.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), pastedText + QLatin1Char('\n'));
    ASSERT_TRUE(recordsACopyOfAnotherApplication(model, QStringLiteral("after the paste ")));
    EXPECT_EQ(model.clips().size(), 1);
}

TEST(AppModelX11, RecordsEveryCopyOfAQuickSeriesInOrder)
{
    OSTREL_REQUIRE_X11();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    AppModel::Services services;
    auto board = std::make_shared<X11Pasteboard>();
    ASSERT_TRUE(waitUntil([&] { return !board->isFetching(); }, 10000));
    services.pasteboard = board;
    services.workspace = std::make_shared<X11Workspace>();
    services.keys = std::make_shared<X11KeySynthesizer>();
    services.accessibility = std::make_shared<X11Accessibility>();
    services.scheduler = std::make_shared<QtScheduler>();
    services.keyStore = std::make_shared<MemoryKeyStore>();
    services.applicationDirectory = dir.filePath(QStringLiteral("Ostrel"));
    AppModel model(services);
    ASSERT_FALSE(model.storageError());
    model.watch().startMonitoring();

    // Another application copies 30 texts, one every 0.1 s (the watch's timer
    // ticks every 0.5 s).
    QProcess owner;
    owner.start(QStringLiteral(OSTREL_PASTEBOARD_OWNER), {QStringLiteral("--series=30,100,quick copy ")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    QStringList expected;
    for (int i = 1; i <= 30; ++i)
        expected.append(QStringLiteral("quick copy %1").arg(i));
    const auto recorded = [&] {
        QList<Clip> clips = model.clips();
        std::stable_sort(clips.begin(), clips.end(),
                         [](const Clip &a, const Clip &b) { return a.createdAt < b.createdAt; });
        QStringList texts;
        for (const Clip &clip : std::as_const(clips))
            texts.append(clip.text);
        return texts;
    };
    EXPECT_TRUE(waitUntil([&] { return recorded().contains(expected.last()); }, 20000))
        << recorded().join(u", ").toStdString();
    owner.kill();
    owner.waitForFinished(5000);
    // Nothing else of the series comes after a copy made later.
    ASSERT_TRUE(recordsACopyOfAnotherApplication(model, QStringLiteral("end of series ")));
    // The owner can replace a copy before anyone could read it when the
    // machine is loaded; what is recorded is each copy once, in order, the
    // last one kept, and most of them.
    QStringList texts = recorded();
    ASSERT_EQ(texts.takeLast(), QStringLiteral("end of series 1"));
    qsizetype position = -1;
    for (const QString &text : texts) {
        const qsizetype at = expected.indexOf(text);
        EXPECT_GT(at, position) << "out of order, twice or foreign: " << texts.join(u", ").toStdString();
        position = at;
    }
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), expected.last());
    EXPECT_GE(texts.size(), 15) << texts.join(u", ").toStdString();
}

} // namespace
} // namespace ostrel::test
