// The command-line relay against the real application model: a change sent by
// `ostrel --agent-request` lands in the vault and the preferences, and the
// self-check mode serves in a private folder of its own and persists nothing.

#include "app/model/agent/AgentTexts.h"
#include "app/model/agent/TemplateAgentController.h"
#include "core/agent/AgentSocket.h"
#include "core/agent/TemplateAgentProtocol.h"

#include "TestSupport.h"
#include "fixtures/AppModelFixture.h"

#include <QJsonArray>
#include <QProcess>

#include <future>

#include <sys/stat.h>

using namespace ostrel;

namespace {

// Fixture that points XDG_RUNTIME_DIR at a private temporary folder. The model under test and the
// spawned `ostrel` client then both work out their socket folder from the same place.
class AgentRequestAppModelTest : public test::AppModelFixture {
public:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        ASSERT_TRUE(runtime.isValid());
        // Restrict the runtime folder to its owner before anything uses it, and fail the setup if
        // that cannot be done.
        ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
        // A null result means the variable was unset. TearDown then unsets it again rather than
        // leaving an empty value behind.
        saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        if (saved.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", saved);
        // The base teardown runs last, the reverse of SetUp's order, once the environment has been
        // restored.
        AppModelFixture::TearDown();
    }

    // `ostrel --agent-request` with no display; the model answers on this thread.
    QJsonObject agent(const QByteArray &request, int *exitCode = nullptr)
    {
        QProcess process;
        // The child inherits this process's environment, with XDG_RUNTIME_DIR pointing at the same
        // folder so it finds the model's socket.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        // No display plus the xcb platform means the child would fail if the relay tried to create
        // a GUI application object.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(OSTREL_EXECUTABLE), {"--agent-request"});
        EXPECT_TRUE(process.waitForStarted(10000));
        process.write(request);
        // Closing standard input marks the end of the request for the client.
        process.closeWriteChannel();
        // Poll rather than block, so this thread stays free to serve the request. The wait result
        // is not checked, so a hung child surfaces through the expectations below.
        test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
        if (exitCode)
            *exitCode = process.exitCode();
        // Standard error must stay empty whatever the outcome.
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
        // Output that is not a JSON object parses to an empty object, so a following `value("ok")`
        // check fails instead of crashing.
        return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    }

    QTemporaryDir runtime;
    QByteArray saved;
};

} // namespace

TEST_F(AgentRequestAppModelTest, ChangesReachTheVaultAndThePreferences)
{
    AppModel &m = start();
    // One history clip first, so the test can check that templates land after history and stay out
    // of the template list.
    ASSERT_TRUE(m.commit({Clip::fromText(QStringLiteral("history stays"), QStringLiteral("clipboard"))}));
    m.agents().setEnabled(true);
    ASSERT_EQ(m.agents().status(), AgentTexts::statusListening);
    // With XDG_RUNTIME_DIR set by the fixture, the folder is that path plus "/ostrel-agent".
    EXPECT_EQ(m.agents().socketDirectory(), runtime.path() + "/ostrel-agent");
    // Enabling the relay persists the switch as true.
    EXPECT_EQ(settings->flag(SettingsStore::agentTemplatesEnabledKey), std::optional<bool>(true));

    int code = -1;
    EXPECT_EQ(agent(R"({"operation":"folder-create","folder":"仕事/返信"})", &code).value("ok"), true);
    EXPECT_EQ(code, 0);
    const QJsonObject created
        = agent(R"({"operation":"create","title":"お礼","text":"ありがとう","folder":"仕事/返信"})", &code)
              .value("template")
              .toObject();
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(created.isEmpty());
    // A single nested folder-create adds every missing level. The default folder comes first, then
    // "仕事", then "仕事/返信".
    EXPECT_EQ(m.preferences().folders, (QStringList{defaultFolder, "仕事", "仕事/返信"}));

    // History first, the new template after it, and the same in the vault.
    ASSERT_EQ(m.clips().size(), 2);
    EXPECT_FALSE(m.clips()[0].isTemplate);
    EXPECT_TRUE(m.clips()[1].isTemplate);
    // The request's title becomes the clip name, and the source is fixed to "AIテンプレート".
    EXPECT_EQ(m.clips()[1].name, "お礼");
    EXPECT_EQ(m.clips()[1].source, "AIテンプレート");
    const QList<Clip> stored = storedClips();
    const auto found = std::find_if(stored.begin(), stored.end(), [&](const Clip &c) { return c.isTemplate; });
    ASSERT_NE(found, stored.end());
    // The reply's id is the clip UUID without braces and in upper case.
    EXPECT_EQ(found->id.toString(QUuid::WithoutBraces).toUpper(), created.value("id").toString());
    // The version reads the same from the stored clip, so it survives a restart.
    EXPECT_EQ(TemplateAgentProtocol::version(*found), created.value("version").toString());

    const QJsonObject listed = agent(R"({"operation":"list"})", &code);
    EXPECT_EQ(code, 0);
    // The list holds exactly the created template and leaves the history clip out.
    EXPECT_EQ(listed.value("templates").toArray(), QJsonArray{created});

    // A delete names the template by id and must carry the current version, both taken from the
    // create reply.
    const QJsonObject removed
        = agent(QByteArray(R"({"operation":"delete","id":")") + created.value("id").toString().toUtf8()
                    + R"(","version":")" + created.value("version").toString().toUtf8() + "\"}",
                &code);
    EXPECT_EQ(removed.value("ok"), true);
    EXPECT_EQ(code, 0);
    // Only the history clip remains.
    EXPECT_EQ(m.clips().size(), 1);
    EXPECT_TRUE(stages().contains(QStringLiteral("agent.templates.changed")));

    // Disabling writes the switch back as false rather than removing it.
    m.agents().setEnabled(false);
    EXPECT_EQ(settings->flag(SettingsStore::agentTemplatesEnabledKey), std::optional<bool>(false));
}

TEST_F(AgentRequestAppModelTest, SelfCheckModeServesInItsOwnFolderAndPersistsNothing)
{
    // A vault path under "run/vault" puts the model into self-check mode.
    AppModel &m = start(dir.filePath(QStringLiteral("run/vault")));
    ASSERT_TRUE(m.isSelfCheck());
    TemplateAgentController &agents = m.agents();
    // Self-check starts disabled whatever the stored switch says.
    EXPECT_FALSE(agents.enabled());
    const QString folder = agents.socketDirectory();
    EXPECT_TRUE(folder.startsWith(runtime.path() + "/qz-agent-smoke-")) << folder.toStdString();
    // The folder is the prefix followed by a 36-character UUID in upper case, so each run gets a
    // folder of its own.
    EXPECT_EQ(folder.size(), (runtime.path() + "/qz-agent-smoke-").size() + 36);
    EXPECT_EQ(folder.right(36).toUpper(), folder.right(36));
    EXPECT_FALSE(QUuid::fromString(folder.right(36)).isNull());

    agents.setEnabled(true);
    ASSERT_EQ(agents.status(), AgentTexts::statusListening);
    struct stat info {};
    // lstat does not follow a symlink, so the checks below apply to the entry itself.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mode must be exactly 0700 and the owner must be the effective user.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // The request runs on another thread because the model answers on this one. The wait below
    // keeps this thread's loop turning until the reply is ready.
    auto reply = std::async(std::launch::async, [&] {
        return AgentSocket::request(R"({"operation":"create","title":"T","text":"x","folder":"未分類"})", folder);
    });
    ASSERT_TRUE(
        test::waitUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    auto bytes = reply.get();
    // An empty result means the socket exchange itself failed.
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains(R"("ok":true)")) << bytes->toStdString();
    ASSERT_EQ(m.clips().size(), 1);
    EXPECT_TRUE(m.clips()[0].isTemplate);

    // The ordinary endpoint is not served, and no switch was written.
    int code = -1;
    agent(R"({"operation":"status"})", &code);
    // The relay finds no server at the ordinary folder and exits with status 1.
    EXPECT_EQ(code, 1);
    // Neither enabling nor disabling in self-check mode stores the switch.
    EXPECT_FALSE(settings->flag(SettingsStore::agentTemplatesEnabledKey).has_value());
    agents.setEnabled(false);
    EXPECT_FALSE(settings->flag(SettingsStore::agentTemplatesEnabledKey).has_value());
}
