#include "app/model/agent/AgentTexts.h"
#include "app/model/agent/TemplateAgentController.h"
#include "core/agent/AgentClient.h"
#include "core/agent/AgentSocket.h"
#include "core/agent/TemplateAgentProtocol.h"
#include "core/diagnostics/DiagnosticLog.h"

#include "TestSupport.h"
#include "doubles/FakeAgentModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

using namespace ostrel;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `ostrel <args>` with `input` on standard input and a private runtime
// folder, keeping the test's event loop running (the controller answers on it).
CliRun runOstrel(const QString &runtimeDir, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtimeDir);
    // No display, and a platform that would need one: creating a GUI
    // application object would fail loudly.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OSTREL_EXECUTABLE), args);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QJsonObject replyOf(const CliRun &run) { return QJsonDocument::fromJson(run.out.trimmed()).object(); }

class AgentRequestCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        // The controller computes its folder from XDG_RUNTIME_DIR, as the client does.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        DiagnosticLog::setDirectory(runtime.path() + "/diagnostics");
    }
    void TearDown() override { DiagnosticLog::setDirectory(QString()); }

    CliRun agent(const QByteArray &request) { return runOstrel(runtime.path(), {"--agent-request"}, request); }

    QTemporaryDir runtime;
};

} // namespace

TEST_F(AgentRequestCliTest, ManagesTemplatesThroughTheRunningController)
{
    test::FakeAgentModel model;
    model.items = {Clip::fromText("history stays private", "clipboard")};
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    ASSERT_TRUE(controller.server().isListening());

    CliRun folder = agent(R"({"operation":"folder-create","folder":"仕事/返信"})");
    EXPECT_EQ(folder.exitCode, 0) << folder.out.toStdString();
    EXPECT_EQ(folder.out, QByteArray(R"({"folder":"仕事\/返信","ok":true,"protocol":1})") + '\n');
    EXPECT_EQ(model.saved, (QStringList{defaultFolder, "仕事", "仕事/返信"}));

    CliRun create = agent(R"({"operation":"create","title":"お礼","text":"ありがとう","folder":"仕事/返信"})");
    EXPECT_EQ(create.exitCode, 0) << create.out.toStdString();
    const QJsonObject created = replyOf(create).value("template").toObject();
    const QString id = created.value("id").toString();
    ASSERT_EQ(model.items.size(), 2);
    EXPECT_EQ(model.items[1].name, "お礼");
    EXPECT_EQ(id, model.items[1].id.toString(QUuid::WithoutBraces).toUpper());

    CliRun list = agent(R"({"operation":"list"})");
    EXPECT_EQ(list.exitCode, 0);
    const QJsonArray templates = replyOf(list).value("templates").toArray();
    ASSERT_EQ(templates.size(), 1);
    EXPECT_EQ(templates[0].toObject(), created);

    CliRun get = agent(QByteArray(R"({"operation":"get","id":")") + id.toLower().toUtf8() + "\"}");
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(replyOf(get).value("template").toObject().value("text"), "ありがとう");

    const QByteArray version = created.value("version").toString().toUtf8();
    CliRun update = agent(QByteArray(R"({"operation":"update","id":")") + id.toUtf8() + R"(","version":")" + version
                          + R"(","title":"お礼2","text":"#112233","folder":"仕事"})");
    EXPECT_EQ(update.exitCode, 0) << update.out.toStdString();
    const QJsonObject updated = replyOf(update).value("template").toObject();
    EXPECT_EQ(updated.value("kind"), "color");
    EXPECT_EQ(model.items[1].folder, "仕事");

    // The old version is stale now: a failed reply is printed as it is, exit 1, no fixed line.
    CliRun stale
        = agent(QByteArray(R"({"operation":"delete","id":")") + id.toUtf8() + R"(","version":")" + version + "\"}");
    EXPECT_EQ(stale.exitCode, 1);
    EXPECT_EQ(stale.out, QByteArray(R"({"error":"conflict","ok":false,"protocol":1})") + '\n');

    CliRun remove = agent(QByteArray(R"({"operation":"delete","id":")") + id.toUtf8() + R"(","version":")"
                          + updated.value("version").toString().toUtf8() + "\"}");
    EXPECT_EQ(remove.exitCode, 0);
    EXPECT_EQ(remove.out, QByteArray(R"({"ok":true,"protocol":1})") + '\n');
    ASSERT_EQ(model.items.size(), 1);
    EXPECT_FALSE(model.items[0].isTemplate);
    EXPECT_TRUE(remove.err.isEmpty());
}

TEST_F(AgentRequestCliTest, FailuresPrintTheFixedLine)
{
    // No server at all.
    CliRun none = agent(R"({"operation":"status"})");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, AgentClient::failureLine);
    EXPECT_TRUE(none.err.isEmpty());

    // A server that counts what reaches it and answers with a canned reply.
    std::atomic<int> served{0};
    std::atomic<int> replyKind{0};
    AgentSocket::Server server;
    ASSERT_TRUE(
        server.start(AgentSocket::directory(), [&](const QByteArray &, std::uint64_t, const AgentSocket::Peer &) {
            ++served;
            switch (replyKind.load()) {
            case 1: return QByteArray("not json");
            case 2: return QByteArray(R"({"ok":"true"})");
            case 3: return QByteArray(R"(["ok"])");
            default: return QByteArray(R"({"ok":true})");
            }
        }));

    // Exactly the limit is sent; one byte more is refused before contacting the server.
    CliRun largest = agent(QByteArray(AgentSocket::maxPayload, ' '));
    EXPECT_EQ(largest.exitCode, 0);
    EXPECT_EQ(largest.out, "{\"ok\":true}\n");
    EXPECT_EQ(served, 1);
    CliRun over = agent(QByteArray(AgentSocket::maxPayload + 1, ' '));
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_EQ(over.out, AgentClient::failureLine);
    EXPECT_EQ(served, 1);

    // An empty request cannot be framed.
    CliRun empty = agent(QByteArray());
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, AgentClient::failureLine);

    // A reply that is not JSON is printed, then the fixed line.
    replyKind = 1;
    CliRun garbage = agent("{}");
    EXPECT_EQ(garbage.exitCode, 1);
    EXPECT_EQ(garbage.out, "not json\n" + AgentClient::failureLine);

    // JSON whose "ok" is not the boolean true: printed, exit 1, no fixed line.
    replyKind = 2;
    CliRun stringOk = agent("{}");
    EXPECT_EQ(stringOk.exitCode, 1);
    EXPECT_EQ(stringOk.out, "{\"ok\":\"true\"}\n");
    replyKind = 3;
    CliRun array = agent("{}");
    EXPECT_EQ(array.exitCode, 1);
    EXPECT_EQ(array.out, "[\"ok\"]\n");
}

TEST_F(AgentRequestCliTest, OnlyTheFirstArgumentPicksAClientMode)
{
    // Further arguments are ignored in the client modes.
    CliRun extra = runOstrel(runtime.path(), {"--agent-request", "--ocr-worker"}, R"({"operation":"status"})");
    EXPECT_EQ(extra.exitCode, 1);
    EXPECT_EQ(extra.out, AgentClient::failureLine);

    // The OCR child with nothing on its standard input answers with a failure
    // reply and status 0, whatever follows its argument.
    CliRun worker = runOstrel(runtime.path(), {"--ocr-worker", "--agent-request"}, QByteArray());
    EXPECT_EQ(worker.exitCode, 0);
    EXPECT_EQ(worker.out, R"({"failure":"recognitionFailed"})");
}

// The skill a user registers names this program by its path: its commands run
// from a shell whose PATH does not hold the program, also from a folder whose
// name needs quoting. Apart from that the bundled text is copied unchanged.
TEST_F(AgentRequestCliTest, TheRegisteredSkillRunsTheRelayFromAnyShell)
{
    test::FakeAgentModel model;
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    ASSERT_TRUE(controller.server().isListening());

    QTemporaryDir home;
    const QString folder = home.path() + "/tools it's in";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/ostrel";
    ASSERT_TRUE(QFile::link(QStringLiteral(OSTREL_EXECUTABLE), program));
    const QString resources
        = TemplateAgentController::resourceDirectoryBeside(QFileInfo(QStringLiteral(OSTREL_EXECUTABLE)).path());
    ASSERT_FALSE(resources.isEmpty());
    controller.setResourceDirectory(resources);
    controller.setHomeDirectory(home.path());
    controller.setCommandPath(program);
    controller.installSkill(false);
    ASSERT_EQ(controller.skillNotice(), AgentTexts::skillInstalled);

    QFile bundledFile(resources + "/AgentSupport/ostrel-templates/SKILL.md");
    QFile registeredFile(home.path() + "/.codex/skills/ostrel-templates/SKILL.md");
    ASSERT_TRUE(bundledFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(registeredFile.open(QIODevice::ReadOnly));
    const QByteArray bundled = bundledFile.readAll();
    const QByteArray registered = registeredFile.readAll();
    const QByteArray quoted = "'" + QFile::encodeName(folder).replace("'", "'\\''") + "/ostrel' --agent-request";
    EXPECT_GE(bundled.count("ostrel --agent-request"), 10);
    EXPECT_EQ(registered.count(quoted), bundled.count("ostrel --agent-request"));
    EXPECT_EQ(QByteArray(registered).replace(quoted, "ostrel --agent-request"), bundled);

    // The skill's own status example, run as an agent's shell would run it.
    QByteArray statusLine;
    for (const QByteArray &line : registered.split('\n')) {
        if (line.contains(R"('{"operation":"status"}')") && line.contains("--agent-request"))
            statusLine = line;
    }
    ASSERT_FALSE(statusLine.isEmpty()) << registered.toStdString();
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.remove("DISPLAY");
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(QDir::rootPath());
    shell.start("/bin/sh", {"-c", QString::fromUtf8(statusLine)});
    ASSERT_TRUE(shell.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return shell.state() == QProcess::NotRunning; }, 20000));
    const QByteArray out = shell.readAllStandardOutput();
    EXPECT_EQ(shell.exitCode(), 0) << statusLine.toStdString() << "\n" << shell.readAllStandardError().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(out.trimmed()).object().value("ok"), true) << out.toStdString();
}
