#include "app/model/agent/TemplateAgentController.h"

#include "TestSupport.h"
#include "app/model/agent/AgentTexts.h"
#include "core/agent/TemplateAgentProtocol.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "doubles/FakeAgentModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ostrel;
using ostrel::test::FakeAgentModel;

namespace {

Clip templateClip(const QString &text, const QString &folder)
{
    Clip clip = Clip::fromText(text, "test");
    clip.isTemplate = true;
    clip.name = text;
    clip.folder = folder;
    return clip;
}

QJsonObject parse(const QByteArray &bytes) { return QJsonDocument::fromJson(bytes).object(); }

const QByteArray createRequest = R"({"operation":"create","title":"T","text":"x","folder":"未分類"})";

class TemplateAgentControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        DiagnosticLog::setDirectory(runtime.path() + "/diagnostics");
        history = Clip::fromText("history", "clipboard");
        greeting = templateClip("hello", defaultFolder);
        model.items = {greeting, history};
    }
    void TearDown() override { DiagnosticLog::setDirectory(QString()); }

    // Sends a request from another thread; the reply is "<failed>" when none came.
    static std::future<QByteArray> sendAsync(TemplateAgentController &controller, const QByteArray &request)
    {
        return std::async(std::launch::async, [&controller, request] {
            auto result = AgentSocket::request(request, controller.socketDirectory());
            return result ? *result : QByteArray("<failed>");
        });
    }

    // Waits for the reply while the main thread runs its events.
    static QByteArray awaitReply(std::future<QByteArray> &reply, int timeoutMs)
    {
        EXPECT_TRUE(test::waitUntil(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeoutMs));
        return reply.get();
    }

    // Waits, without running the main thread's events, until a request waits
    // for the main thread.
    static bool requestWaits(const TemplateAgentController &controller)
    {
        const auto since = std::chrono::steady_clock::now();
        while (controller.waitingRequests() == 0) {
            if (std::chrono::steady_clock::now() - since > std::chrono::seconds(30))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static QByteArray send(TemplateAgentController &controller, const QByteArray &request)
    {
        auto reply = sendAsync(controller, request);
        return awaitReply(reply, 10000);
    }

    QTemporaryDir runtime;
    FakeAgentModel model;
    Clip history, greeting;
};

} // namespace

TEST_F(TemplateAgentControllerTest, OffUntilEnabledAndPersistsTheSwitch)
{
    TemplateAgentController controller(model);
    EXPECT_FALSE(controller.enabled());
    EXPECT_EQ(controller.status(), AgentTexts::statusNotConfigured);
    EXPECT_EQ(controller.socketDirectory(), runtime.path() + "/ostrel-agent");
    controller.configure();
    EXPECT_EQ(controller.status(), AgentTexts::statusDisabled);
    EXPECT_FALSE(controller.server().isListening());
    EXPECT_EQ(parse(TemplateAgentController::serialize(controller.handle(R"({"operation":"status"})"))).value("error"),
              "disabled");

    controller.setEnabled(true);
    EXPECT_EQ(model.stored, true);
    EXPECT_EQ(controller.status(), AgentTexts::statusListening);
    const QJsonObject status = parse(send(controller, R"({"operation":"status"})"));
    EXPECT_EQ(status.value("ok"), true);
    EXPECT_EQ(status.value("scope"), "templates-only");

    controller.setEnabled(false);
    EXPECT_EQ(model.stored, false);
    EXPECT_EQ(controller.status(), AgentTexts::statusDisabled);
    EXPECT_EQ(send(controller, R"({"operation":"status"})"), "<failed>");

    model.stored = true;
    TemplateAgentController restored(model);
    EXPECT_TRUE(restored.enabled());
    EXPECT_FALSE(restored.server().isListening()); // created, not yet configured
}

TEST_F(TemplateAgentControllerTest, CreateCommitsHistoryFirstAndStoresFolders)
{
    model.saved = {"Work"};
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    const QJsonObject reply
        = parse(send(controller, R"({"operation":"create","title":"T","text":"#aabbcc","folder":"Work"})"));
    ASSERT_EQ(reply.value("ok"), true) << reply.value("error").toString().toStdString();
    ASSERT_EQ(model.commits, 1);
    ASSERT_EQ(model.items.size(), 3);
    EXPECT_EQ(model.items[0], history);
    EXPECT_EQ(model.items[1], greeting);
    EXPECT_EQ(model.items[2].kind, ClipKind::color);
    EXPECT_EQ(reply.value("template").toObject().value("id").toString(),
              model.items[2].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(model.saved, (QStringList{"Work", defaultFolder}));

    QFile log(DiagnosticLog::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains(R"("details":{"count":"2"},"stage":"agent.templates.changed")")) << lines.toStdString();
}

TEST_F(TemplateAgentControllerTest, RefusalsApplyNothing)
{
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    const QByteArray folderCreate = R"({"operation":"folder-create","folder":"未分類"})";

    bool editing = true;
    controller.setCanModify([&] { return !editing; });
    EXPECT_EQ(controller.handle(createRequest), TemplateAgentProtocol::failure("editorOpen"));
    EXPECT_EQ(controller.handle(R"({"operation":"list"})").value("ok"), true); // reads still work
    editing = false;

    model.commitSucceeds = false;
    EXPECT_EQ(controller.handle(createRequest), TemplateAgentProtocol::failure("saveFailed"));
    EXPECT_EQ(model.folderWrites, 0);
    model.commitSucceeds = true;

    model.storageError = true;
    EXPECT_EQ(controller.handle(R"({"operation":"status"})"), TemplateAgentProtocol::failure("storageUnavailable"));
    model.storageError = false;

    EXPECT_EQ(controller.handle("{"), TemplateAgentProtocol::failure("invalidRequest"));
    EXPECT_EQ(controller.handle(R"({"operation":"nope"})"), TemplateAgentProtocol::failure("unsupportedOperation"));
    EXPECT_EQ(model.commits, 0);

    // Creating an existing folder still commits and stores the order.
    EXPECT_EQ(controller.handle(folderCreate).value("ok"), true);
    EXPECT_EQ(model.commits, 1);
    EXPECT_EQ(model.folderWrites, 1);
}

// A change whose folder order the settings cannot take (a full disk) is
// refused as a failed save, and nothing of it stays: not the order, not the
// templates already committed with it.
TEST_F(TemplateAgentControllerTest, AChangeWhoseFolderOrderCannotBeWrittenAppliesNothing)
{
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    model.foldersWriteSucceeds = false;
    const QList<Clip> before = model.items;
    const QStringList folders = model.folders();
    for (const QByteArray &request : {QByteArray(R"({"operation":"folder-create","folder":"Work"})"), createRequest}) {
        SCOPED_TRACE(request.toStdString());
        EXPECT_EQ(controller.handle(request), TemplateAgentProtocol::failure("saveFailed"));
        EXPECT_EQ(model.items, before);
        EXPECT_EQ(model.folders(), folders);
    }
    model.foldersWriteSucceeds = true;
    EXPECT_EQ(controller.handle(R"({"operation":"folder-create","folder":"Work"})").value("ok"), true);
    EXPECT_TRUE(model.folders().contains("Work"));
}

TEST_F(TemplateAgentControllerTest, SecondInstanceShowsStartFailure)
{
    AgentSocket::Server other;
    ASSERT_TRUE(other.start(AgentSocket::directory(),
                            [](const QByteArray &r, std::uint64_t, const AgentSocket::Peer &) { return r; }));
    TemplateAgentController controller(model);
    QStringList notices;
    QObject::connect(&controller, &TemplateAgentController::startFailed,
                     [&notices](const QString &notice) { notices << notice; });
    controller.setEnabled(true);
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(controller.status(), AgentTexts::statusStartFailed);
    EXPECT_EQ(notices, QStringList{AgentTexts::statusStartFailed});
    other.stop();
    controller.setEnabled(false);
    controller.setEnabled(true);
    EXPECT_EQ(controller.status(), AgentTexts::statusListening);
}

// A socket folder that another user created first (or a link put in its
// place) keeps the agent off; the log and a notice say why.
TEST_F(TemplateAgentControllerTest, ATakenSocketFolderIsLoggedAndAnnounced)
{
    QTemporaryDir elsewhere;
    const QString folder = runtime.path() + "/ostrel-agent";
    struct Case {
        const char *name;
        std::function<bool()> make;
    } cases[] = {
        {"a link", [&] { return QFile::link(elsewhere.path(), folder); }},
        {"a folder of another user",
         [&] {
             if (::geteuid() != 0)
                 return false;
             return ::mkdir(QFile::encodeName(folder).constData(), 0777) == 0
                 && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0
                 && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(runtime.path() + "/diagnostics/pipeline.jsonl");
        if (!c.make()) {
            std::cout << "skipped " << c.name << ": needs root to give the folder to another user\n";
            continue;
        }
        TemplateAgentController controller(model);
        QStringList notices;
        QObject::connect(&controller, &TemplateAgentController::startFailed,
                         [&notices](const QString &notice) { notices << notice; });
        controller.setEnabled(true);
        EXPECT_FALSE(controller.server().isListening());
        EXPECT_EQ(controller.status(), AgentTexts::statusStartFailed);
        EXPECT_EQ(notices, QStringList{AgentTexts::unsafeFolderNotice});
        QFile log(runtime.path() + "/diagnostics/pipeline.jsonl");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray records = log.readAll();
        EXPECT_TRUE(records.contains("\"stage\":\"agent.start.failure\"")) << records.constData();
        EXPECT_TRUE(records.contains("unsafeEndpoint")) << records.constData();
        EXPECT_TRUE(records.contains("ostrel-agent")) << records.constData(); // the folder
        controller.setEnabled(false);
        QFileInfo info(folder);
        if (info.isSymLink())
            QFile::remove(folder);
        else
            QDir(folder).removeRecursively();
    }
}

// Many agents at once: every request the server evaluates reaches a client
// that still waits for it, so a change is never made while its client is told
// that the connection failed (and retries it).
TEST_F(TemplateAgentControllerTest, UnderManyParallelClientsEveryAppliedChangeIsReported)
{
    // A store that takes its time, so the main thread is the bottleneck.
    class SlowModel : public FakeAgentModel {
    public:
        bool commit(const QList<Clip> &clips) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return FakeAgentModel::commit(clips);
        }
    };
    SlowModel slow;
    slow.items = model.items;
    TemplateAgentController controller(slow);
    controller.setEnabled(true);
    ASSERT_TRUE(controller.server().isListening());
    constexpr int clients = 200;
    std::vector<std::future<QByteArray>> replies;
    for (int i = 0; i < clients; ++i)
        replies.push_back(sendAsync(
            controller,
            QStringLiteral(R"({"operation":"create","title":"t%1","text":"x","folder":"未分類"})").arg(i).toUtf8()));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::all_of(replies.begin(), replies.end(), [](std::future<QByteArray> &reply) {
                return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
        },
        60000));
    QSet<QString> reported;
    int failed = 0;
    for (int i = 0; i < clients; ++i) {
        const QByteArray reply = replies[static_cast<size_t>(i)].get();
        if (parse(reply).value("ok") == true)
            reported.insert(QStringLiteral("t%1").arg(i));
        else
            ++failed; // "<failed>", or the time-out reply: then nothing was made
    }
    QSet<QString> created;
    for (const Clip &clip : slow.items)
        if (clip.isTemplate && clip.name != "hello")
            created.insert(clip.name);
    EXPECT_EQ(created, reported) << failed << " requests failed";
    EXPECT_FALSE(reported.isEmpty());
}

TEST_F(TemplateAgentControllerTest, SelfCheckModeUsesAPrivateFolderAndPersistsNothing)
{
    model.test = true;
    model.stored = true;
    TemplateAgentController controller(model);
    EXPECT_FALSE(controller.enabled());
    EXPECT_TRUE(controller.socketDirectory().startsWith(runtime.path() + "/qz-agent-smoke-"));
    model.stored.reset();
    controller.setEnabled(true);
    EXPECT_FALSE(model.stored.has_value());
    EXPECT_EQ(parse(send(controller, R"({"operation":"status"})")).value("ok"), true);
}

TEST_F(TemplateAgentControllerTest, SelfCheckModeFindsRoomForItsSocketUnderALongRuntimeFolder)
{
    // A private runtime folder whose path leaves the socket's address too long.
    const QString deep = runtime.path() + "/" + QString(100 - runtime.path().size(), QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ::chmod(QFile::encodeName(deep).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    model.test = true;
    TemplateAgentController controller(model);
    EXPECT_TRUE(controller.socketDirectory().startsWith("/tmp/qz-agent-smoke-"));
    controller.setEnabled(true);
    EXPECT_EQ(parse(send(controller, R"({"operation":"status"})")).value("ok"), true);
    controller.setEnabled(false);
    QDir(controller.socketDirectory()).removeRecursively();
}

// A request that reaches the main thread with less than a second of its
// deadline left is answered "timeout" and never applied, and the time-out
// reply still reaches the client.
TEST_F(TemplateAgentControllerTest, LateRequestIsNeverAppliedAndTheClientLearnsIt)
{
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    auto reply = sendAsync(controller, createRequest);
    // The main thread is busy past the reserve line.
    std::this_thread::sleep_for(std::chrono::milliseconds(4300));
    EXPECT_EQ(awaitReply(reply, 5000), TemplateAgentController::timeoutReply);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.commits, 0);
    EXPECT_EQ(model.items.size(), 2);
}

// The boundary of the same rule: a request taken up by the main thread with
// more than a second of its deadline left is evaluated, applied and answered.
TEST_F(TemplateAgentControllerTest, RequestTakenUpInTimeIsAppliedAndAnswered)
{
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    auto reply = sendAsync(controller, createRequest);
    std::this_thread::sleep_for(std::chrono::milliseconds(3400)); // about 1.6 s left
    EXPECT_EQ(parse(awaitReply(reply, 5000)).value("ok"), true);
    EXPECT_EQ(model.commits, 1);
}

// The main thread can overrun a request's deadline after taking it up: while
// deciding whether a change may be made, or while storing it. A change is
// applied only while the request is still in time, and once applied its
// answer goes out, also past the deadline; a client that reads long enough
// gets "ok" exactly when the template was made.
TEST_F(TemplateAgentControllerTest, AMainThreadThatOverrunsTheDeadlineNeverAppliesAChangeWithoutItsAnswer)
{
    class SlowCommit : public FakeAgentModel {
    public:
        int delayMs = 0;
        bool commit(const QList<Clip> &clips) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            return FakeAgentModel::commit(clips);
        }
    };
    const std::uint64_t overrunMs = (AgentSocket::connectionBudgetNs + 500'000'000ULL) / 1'000'000ULL;
    const struct {
        const char *name;
        int checkDelayMs; // the main thread's stall before it applies
        int commitDelayMs; // and while it stores
        bool applied;
    } cases[] = {
        {"stalled before applying", static_cast<int>(overrunMs), 0, false},
        {"stalled while storing", 0, static_cast<int>(overrunMs), true},
    };
    for (const auto &c : cases) {
        SlowCommit slow;
        slow.items = model.items;
        slow.delayMs = c.commitDelayMs;
        TemplateAgentController controller(slow);
        controller.setCanModify([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.checkDelayMs));
            return true;
        });
        controller.setEnabled(true);
        // A client that reads well past its own budget, to see what the server writes.
        auto reply = std::async(std::launch::async, [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(controller.socketDirectory() + "/control.sock");
            std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
            QByteArray got;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
                const quint32 length = htonl(static_cast<quint32>(createRequest.size()));
                const QByteArray frame = QByteArray(reinterpret_cast<const char *>(&length), 4) + createRequest;
                ::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL);
                char buffer[4096];
                pollfd p{fd, POLLIN, 0};
                while (::poll(&p, 1, 30000) > 0) {
                    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
                    if (n <= 0)
                        break;
                    got.append(buffer, n);
                }
            }
            ::close(fd);
            return got.size() > 4 ? got.mid(4) : QByteArray("<none>");
        });
        const QJsonObject answer = parse(awaitReply(reply, 60000));
        EXPECT_EQ(slow.commits, c.applied ? 1 : 0) << c.name;
        if (c.applied)
            EXPECT_EQ(answer.value("ok"), true) << c.name;
        else
            EXPECT_EQ(answer.value("error"), "timeout") << c.name;
    }
}

// A client that gave up and closed while its request waited for the main
// thread is never served: nothing would tell it that its change was made, and
// its retry would make it twice.
TEST_F(TemplateAgentControllerTest, RequestOfAClientThatLeftIsNeverApplied)
{
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(controller.socketDirectory() + "/control.sock");
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        const quint32 length = htonl(static_cast<quint32>(createRequest.size()));
        const QByteArray frame = QByteArray(reinterpret_cast<const char *>(&length), 4) + createRequest;
        ASSERT_EQ(::send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL), frame.size());
        ASSERT_TRUE(requestWaits(controller)); // queued for the main thread
        ::close(fd);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(model.commits, 0);
    EXPECT_EQ(model.items.size(), 2);
    // The server goes on serving.
    EXPECT_EQ(parse(send(controller, createRequest)).value("ok"), true);
    EXPECT_EQ(model.commits, 1);
}

// Switching off while a request waits for the main thread answers it
// "disabled" at once instead of holding the stop until the deadline.
TEST_F(TemplateAgentControllerTest, StopWhileARequestWaitsAnswersDisabled)
{
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    auto reply = sendAsync(controller, R"({"operation":"status"})");
    ASSERT_TRUE(requestWaits(controller)); // the request is now waiting for us
    controller.setEnabled(false);
    EXPECT_EQ(parse(reply.get()).value("error"), "disabled");
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.status(), AgentTexts::statusDisabled);
}

class SkillInstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = temp.path() + "/share";
        home = temp.path() + "/home";
        QDir().mkpath(resources + "/AgentSupport/ostrel-templates/examples");
        QFile skill(resources + "/AgentSupport/ostrel-templates/SKILL.md");
        ASSERT_TRUE(skill.open(QIODevice::WriteOnly));
        skill.write("# skill\n");
        skill.close();
        QFile example(resources + "/AgentSupport/ostrel-templates/examples/list.json");
        ASSERT_TRUE(example.open(QIODevice::WriteOnly));
        example.write("{}");
        example.close();
        QDir().mkpath(home);
        controller.setResourceDirectory(resources);
        controller.setHomeDirectory(home);
    }

    QTemporaryDir temp;
    QString resources, home;
    FakeAgentModel model;
    TemplateAgentController controller{model};
};

TEST_F(SkillInstallerTest, CopiesOnceAndThenReportsRegistered)
{
    EXPECT_FALSE(controller.skillNotice().has_value());
    controller.installSkill(true);
    EXPECT_EQ(controller.skillNotice(), AgentTexts::skillInstalled);
    EXPECT_TRUE(QFile::exists(home + "/.claude/skills/ostrel-templates/SKILL.md"));
    EXPECT_TRUE(QFile::exists(home + "/.claude/skills/ostrel-templates/examples/list.json"));
    controller.installSkill(true);
    EXPECT_EQ(controller.skillNotice(), AgentTexts::skillAlreadyInstalled("Claude Code"));

    // A file of that name counts as registered; nothing is replaced.
    QDir().mkpath(home + "/.codex/skills");
    QFile file(home + "/.codex/skills/ostrel-templates");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    controller.installSkill(false);
    EXPECT_EQ(controller.skillNotice(), AgentTexts::skillAlreadyInstalled("Codex"));
    EXPECT_TRUE(QFileInfo(home + "/.codex/skills/ostrel-templates").isFile());
    EXPECT_FALSE(controller.enabled()); // installing does not touch the switch
}

TEST_F(SkillInstallerTest, MissingSkillAndUnwritableTargetLeaveNothing)
{
    // ".codex" is a file, so the skills folder cannot be made.
    QFile blocker(home + "/.codex");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    controller.installSkill(false);
    EXPECT_EQ(controller.skillNotice(), AgentTexts::skillFailed);
    EXPECT_FALSE(QFileInfo::exists(home + "/.codex/skills/ostrel-templates"));

    QFile::remove(resources + "/AgentSupport/ostrel-templates/SKILL.md");
    controller.installSkill(true);
    EXPECT_EQ(controller.skillNotice(), AgentTexts::skillMissing);
    EXPECT_FALSE(QFileInfo::exists(home + "/.claude"));

    controller.setResourceDirectory(QString()); // no resource folder: no notice change
    controller.installSkill(true);
    EXPECT_EQ(controller.skillNotice(), AgentTexts::skillMissing);
}

// Run as another user, since root writes anywhere: a skills folder without
// write permission, and a skill file that cannot be read halfway through the
// copy, both give the failure notice and leave no skill folder behind.
TEST_F(SkillInstallerTest, UnwritableSkillsFolderAndFailedCopyLeaveNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the installer as another user";
    const QByteArray tempPath = QFile::encodeName(temp.path());
    ASSERT_EQ(::chmod(tempPath.constData(), 0755), 0);
    for (const QString &path : {home, home + "/.claude", home + "/.claude/skills", home + "/.codex"}) {
        QDir().mkpath(path);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(home + "/.claude/skills").constData(), 0500), 0);
    const int unwritable = test::runAsUnprivilegedChild([&] {
        controller.installSkill(true);
        return controller.skillNotice() == AgentTexts::skillFailed
                && !QFileInfo::exists(home + "/.claude/skills/ostrel-templates")
            ? 0
            : 1;
    });
    EXPECT_EQ(unwritable, 0);

    ASSERT_EQ(
        ::chmod(QFile::encodeName(resources + "/AgentSupport/ostrel-templates/examples/list.json").constData(), 0000),
        0);
    const int halfway = test::runAsUnprivilegedChild([&] {
        controller.installSkill(false);
        return controller.skillNotice() == AgentTexts::skillFailed
                && !QFileInfo::exists(home + "/.codex/skills/ostrel-templates")
            ? 0
            : 1;
    });
    EXPECT_EQ(halfway, 0);
}

// The skill is found from the executable's folder, in the build tree as when
// installed.
TEST(SkillResources, TheShippedSkillIsFoundBesideTheExecutable)
{
    const QString resources
        = TemplateAgentController::resourceDirectoryBeside(QStringLiteral(OSTREL_BINARY_DIR "/bin"));
    ASSERT_FALSE(resources.isEmpty());
    QFile skill(resources + "/AgentSupport/ostrel-templates/SKILL.md");
    ASSERT_TRUE(skill.open(QIODevice::ReadOnly));
    const QByteArray text = skill.readAll();
    EXPECT_TRUE(text.startsWith("---\nname: ostrel-templates\n"));
    for (const char *operation : {"status", "folders", "list", "get", "create", "update", "delete", "folder-create"})
        EXPECT_TRUE(text.contains(QByteArray(R"("operation":")") + operation + '"')) << operation;
    EXPECT_TRUE(TemplateAgentController::resourceDirectoryBeside(QStringLiteral("/nonexistent/bin")).isEmpty());
}
