#pragma once

#include "app/model/agent/TemplateAgentModel.h"
#include "core/agent/AgentSocket.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// Turns the local template integration on and off, shows its state, and
// carries each agent request from the socket thread to the main thread, where
// it is evaluated against the model and its change committed. Also installs the
// agent skill folder. Main thread, except the socket handler it gives the server.
class TemplateAgentController : public QObject {
    Q_OBJECT
public:
    static inline const QString enabledKey = QStringLiteral("agent.templates.enabled.v1");
    // Fixed reply when the main thread does not answer in time (30 bytes).
    static inline const QByteArray timeoutReply = QByteArrayLiteral("{\"ok\":false,\"error\":\"timeout\"}");
    // Fixed reply when a reply object cannot be written.
    static inline const QByteArray fallbackReply = QByteArrayLiteral("{\"ok\":false}");
    // A request is evaluated, and its change applied, only while this much of
    // its deadline remains, so its reply can still be sent. Once a change is
    // applied its reply is always sent, also when the main thread took longer.
    static constexpr std::uint64_t replyReserveNs = 1'000'000'000ULL;
    static inline const QString skillFolderName = QStringLiteral("ostrel-templates");

    explicit TemplateAgentController(TemplateAgentModel &model, QObject *parent = nullptr);
    ~TemplateAgentController() override;

    bool enabled() const { return m_enabled; }
    // Persists the value (outside self-check mode) and reconfigures, also when unchanged.
    void setEnabled(bool enabled);
    QString status() const { return m_status; }
    std::optional<QString> skillNotice() const { return m_skillNotice; }
    QString socketDirectory() const { return m_socketDirectory; }
    AgentSocket::Server &server() { return m_server; }

    // Whether a change may be applied now; the shell installs its rule.
    void setCanModify(std::function<bool()> canModify);

    // Starts the server when enabled, else stops it; sets the status line. A
    // start that fails is logged ("agent.start.failure") and announced by
    // startFailed().
    void configure();

    // Answers every request still waiting for the main thread with "disabled",
    // then stops the server, which ends its connections at once. The quit path
    // calls this; nothing waits for the connections' deadlines.
    void shutdown();

    // How many requests wait for the main thread now (any thread may ask).
    int waitingRequests() const;

    // Evaluates one request against the model and applies its change.
    QJsonObject handle(const QByteArray &request);

    // Copies the bundled skill folder into ~/.claude/skills (true) or
    // ~/.codex/skills (false) and sets skillNotice. The copy's SKILL.md names
    // the relay by commandPath(), so it runs from any shell.
    void installSkill(bool claude);
    // The program the registered skill runs: this executable by default.
    QString commandPath() const { return m_commandPath; }
    void setCommandPath(const QString &path) { m_commandPath = path; }
    // The skill text with its "ostrel --agent-request" commands naming
    // `program` (quoted for a POSIX shell where it needs quoting).
    static QByteArray skillNamingProgram(const QByteArray &skill, const QString &program);

    // The application's resource folder: "../share/ostrel" from the running
    // executable's folder (installed, and in a build tree alike); empty when
    // there is none.
    static QString defaultResourceDirectory();
    static QString resourceDirectoryBeside(const QString &executableDirectory);
    void setResourceDirectory(const QString &path) { m_resourceDirectory = path; }
    void setHomeDirectory(const QString &path) { m_homeDirectory = path; }

    // Writes a reply object as the reply bytes (sorted keys, compact).
    static QByteArray serialize(const QJsonObject &reply);

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void statusChanged(const QString &status);
    void skillNoticeChanged(const QString &notice);
    // The server could not start; `notice` says why, for the user.
    void startFailed(const QString &notice);

private:
    struct Bridge;

    // As handle(request); the change is applied only if `mayApply` still
    // holds once it is evaluated (else the reply is "timeout").
    QJsonObject handle(const QByteArray &request, const std::function<bool()> &mayApply);
    void setStatus(const QString &status);
    void setSkillNotice(const QString &notice);

    TemplateAgentModel &m_model;
    bool m_enabled = false;
    QString m_status;
    std::optional<QString> m_skillNotice;
    std::function<bool()> m_canModify;
    QString m_socketDirectory;
    QString m_resourceDirectory;
    QString m_homeDirectory;
    QString m_commandPath;
    std::shared_ptr<Bridge> m_bridge;
    AgentSocket::Server m_server; // last: stopped before the rest goes
};

} // namespace ostrel
