#include "app/model/agent/TemplateAgentController.h"

#include "app/model/agent/AgentTexts.h"
#include "core/agent/TemplateAgentProtocol.h"
#include "core/common/AppPaths.h"
#include "core/common/Json.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace ostrel {

namespace {

// One reply carried from the main thread back to the socket thread.
struct AgentResponse {
    enum class State { pending, claimed, done, abandoned };
    std::mutex lock;
    std::condition_variable ready;
    State state = State::pending;
    QByteArray value;

    void complete(const QByteArray &bytes)
    {
        {
            std::lock_guard guard(lock);
            value = bytes;
            state = State::done;
        }
        ready.notify_all();
    }
};

std::chrono::steady_clock::time_point timePointOf(std::uint64_t monotonicNs)
{
    const std::uint64_t now = AgentSocket::nowNs();
    const auto base = std::chrono::steady_clock::now();
    if (monotonicNs <= now)
        return base;
    return base + std::chrono::nanoseconds(monotonicNs - now);
}

bool pathExists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool copyFolder(const QString &source, const QString &target)
{
    if (!QDir().mkdir(target))
        return false;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(source);
    while (it.hasNext()) {
        const QString from = it.next();
        const QFileInfo info = it.fileInfo();
        const QString to = target + QLatin1Char('/') + base.relativeFilePath(from);
        if (info.isSymLink())
            continue; // the skill folder holds plain files only
        if (info.isDir()) {
            if (!QDir().mkdir(to))
                return false;
        } else if (!QFile::copy(from, to)) {
            return false;
        }
    }
    return true;
}

// A word a POSIX shell reads back as `text`.
QByteArray shellWord(const QByteArray &text)
{
    static const QByteArray plain
        = QByteArrayLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,:@%");
    if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) { return plain.contains(c); }))
        return text;
    QByteArray quoted = text;
    quoted.replace('\'', QByteArrayLiteral("'\\''"));
    return '\'' + quoted + '\'';
}

// Names the running program in the copied skill; false when it cannot be rewritten.
bool nameProgramInSkill(const QString &skillPath, const QString &program)
{
    QFile file(skillPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray original = file.readAll();
    file.close();
    const QByteArray named = TemplateAgentController::skillNamingProgram(original, program);
    if (named == original)
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(named) == named.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

struct TemplateAgentController::Bridge {
    QPointer<TemplateAgentController> controller;
    std::mutex lock;
    // The requests whose connection threads wait in answer() now.
    std::vector<std::shared_ptr<AgentResponse>> waiting;
    // Set while the server is being stopped: a request that reaches the
    // handler then is answered at once instead of waiting for the main
    // thread, which is about to block in the server's stop.
    bool closing = false;

    // Runs on the server thread.
    QByteArray answer(const std::shared_ptr<Bridge> &self, const QByteArray &request, std::uint64_t deadline,
                      const AgentSocket::Peer &peer)
    {
        auto response = std::make_shared<AgentResponse>();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return timeoutReply;
        {
            std::lock_guard guard(lock);
            if (closing)
                return serialize(TemplateAgentProtocol::failure(QStringLiteral("disabled")));
            waiting.push_back(response);
        }
        QMetaObject::invokeMethod(
            app, [self, response, request, deadline, peer] { self->evaluateOnMain(response, request, deadline, peer); },
            Qt::QueuedConnection);

        // Wait until the reserve line; a request not yet taken up by then is
        // abandoned (never evaluated) and answered with the time-out reply,
        // which still has the reserve to reach the client. One taken up in
        // time is waited for to its end, however long the main thread takes:
        // it may apply its change, and then its answer must go out.
        const std::uint64_t cutoff = deadline > replyReserveNs ? deadline - replyReserveNs : 0;
        QByteArray reply;
        {
            std::unique_lock guard(response->lock);
            response->ready.wait_until(guard, timePointOf(cutoff),
                                       [&] { return response->state != AgentResponse::State::pending; });
            if (response->state == AgentResponse::State::pending) {
                response->state = AgentResponse::State::abandoned;
                reply = timeoutReply;
            } else {
                response->ready.wait(guard, [&] { return response->state == AgentResponse::State::done; });
                reply = response->value;
            }
        }
        std::lock_guard guard(lock);
        std::erase(waiting, response);
        return reply;
    }

    // Runs on the main thread.
    // The peer may be asked only while the response is pending or claimed:
    // until it is done the server thread waits in answer() and keeps the
    // connection open.
    void evaluateOnMain(const std::shared_ptr<AgentResponse> &response, const QByteArray &request,
                        std::uint64_t deadline, const AgentSocket::Peer &peer)
    {
        // Too little time left for the reply, or a client that has given up
        // already: nothing is done, and the client learns it (if it still
        // reads) as a time-out.
        const auto inTime
            = [deadline, &peer] { return AgentSocket::nowNs() + replyReserveNs <= deadline && peer.connected(); };
        {
            std::lock_guard guard(response->lock);
            if (response->state != AgentResponse::State::pending)
                return; // abandoned or cancelled: never evaluated
            if (!inTime()) {
                response->value = serialize(TemplateAgentProtocol::failure(QStringLiteral("timeout")));
                response->state = AgentResponse::State::done;
                response->ready.notify_all();
                return;
            }
            response->state = AgentResponse::State::claimed;
        }
        response->ready.notify_all();
        TemplateAgentController *owner = controller.data();
        // The evaluation itself can take the main thread past the line: the
        // change is applied only if it is still in time then.
        const QJsonObject reply = owner && owner->enabled()
            ? owner->handle(request, inTime)
            : TemplateAgentProtocol::failure(QStringLiteral("disabled"));
        response->complete(serialize(reply));
    }

    // Main thread, before the server stops: answers every request still
    // waiting for the main thread, and any that comes after it, with
    // "disabled", so stopping never waits for one.
    void cancelPending()
    {
        std::vector<std::shared_ptr<AgentResponse>> pending;
        {
            std::lock_guard guard(lock);
            closing = true;
            pending = waiting;
        }
        for (const std::shared_ptr<AgentResponse> &response : pending) {
            std::lock_guard guard(response->lock);
            if (response->state == AgentResponse::State::pending) {
                response->value = serialize(TemplateAgentProtocol::failure(QStringLiteral("disabled")));
                response->state = AgentResponse::State::done;
                response->ready.notify_all();
            }
        }
    }
};

TemplateAgentController::TemplateAgentController(TemplateAgentModel &model, QObject *parent)
    : QObject(parent), m_model(model), m_status(AgentTexts::statusNotConfigured), m_canModify([] { return true; }),
      m_resourceDirectory(defaultResourceDirectory()), m_homeDirectory(QDir::homePath()),
      m_commandPath(QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString()),
      m_bridge(std::make_shared<Bridge>())
{
    m_bridge->controller = this;
    if (model.isSelfCheck()) {
        const QString name
            = QStringLiteral("/qz-agent-smoke-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_socketDirectory = AppPaths::runtimeDirectory() + name;
        // A runtime folder with a long path leaves the socket no room in its
        // address: /tmp then (the folder is made private and its name is random).
        if (QFile::encodeName(m_socketDirectory + QLatin1Char('/') + AgentSocket::socketName).size() + 1
            > AgentSocket::maxAddressPath)
            m_socketDirectory = QStringLiteral("/tmp") + name;
        m_enabled = false;
    } else {
        m_socketDirectory = AgentSocket::directory();
        m_enabled = model.storedAgentEnabled();
    }
}

TemplateAgentController::~TemplateAgentController()
{
    m_bridge->controller = nullptr;
    shutdown();
}

int TemplateAgentController::waitingRequests() const
{
    std::lock_guard guard(m_bridge->lock);
    return static_cast<int>(m_bridge->waiting.size());
}

void TemplateAgentController::shutdown()
{
    m_bridge->cancelPending();
    m_server.stop();
}

void TemplateAgentController::setEnabled(bool enabled)
{
    const bool changed = enabled != m_enabled;
    m_enabled = enabled;
    if (!m_model.isSelfCheck())
        m_model.storeAgentEnabled(enabled);
    if (changed)
        Q_EMIT enabledChanged(enabled);
    configure();
}

void TemplateAgentController::setCanModify(std::function<bool()> canModify)
{
    m_canModify = canModify ? std::move(canModify) : std::function<bool()>([] { return false; });
}

void TemplateAgentController::configure()
{
    if (!m_enabled) {
        shutdown();
        setStatus(AgentTexts::statusDisabled);
        return;
    }
    std::shared_ptr<Bridge> bridge = m_bridge;
    {
        std::lock_guard guard(bridge->lock);
        bridge->closing = false;
    }
    auto started = m_server.start(
        m_socketDirectory, [bridge](const QByteArray &request, std::uint64_t deadline, const AgentSocket::Peer &peer) {
            return bridge->answer(bridge, request, deadline, peer);
        });
    if (started) {
        setStatus(AgentTexts::statusListening);
        return;
    }
    setStatus(AgentTexts::statusStartFailed);
    // Why, in the log and as a notice: the status line alone cannot tell a
    // second copy from a socket folder someone else holds.
    const std::optional<AgentSocket::Failure> failure = AgentSocket::failureOf(started.error());
    DiagnosticLog::record(
        QStringLiteral("agent.start.failure"),
        {{QStringLiteral("folder"), m_socketDirectory},
         {QStringLiteral("reason"),
          failure ? AgentSocket::name(*failure)
                  : started.error().domain + QLatin1Char(' ') + QString::number(started.error().code)}});
    Q_EMIT startFailed(failure == AgentSocket::Failure::unsafeEndpoint ? AgentTexts::unsafeFolderNotice
                                                                       : AgentTexts::statusStartFailed);
}

QJsonObject TemplateAgentController::handle(const QByteArray &request)
{
    return handle(request, [] { return true; });
}

QJsonObject TemplateAgentController::handle(const QByteArray &request, const std::function<bool()> &mayApply)
{
    if (!m_enabled)
        return TemplateAgentProtocol::failure(QStringLiteral("disabled"));
    if (m_model.hasStorageError())
        return TemplateAgentProtocol::failure(QStringLiteral("storageUnavailable"));
    const QList<Clip> clips = m_model.clips();
    QList<Clip> templates;
    QList<Clip> history;
    for (const Clip &clip : clips)
        (clip.isTemplate ? templates : history).append(clip);

    auto change = TemplateAgentProtocol::evaluate(request, templates, m_model.folders());
    if (!change)
        return TemplateAgentProtocol::failure(TemplateAgentProtocol::code(change.error()));
    if (change->templates && change->folders) {
        if (!m_canModify())
            return TemplateAgentProtocol::failure(QStringLiteral("editorOpen"));
        if (!mayApply())
            return TemplateAgentProtocol::failure(QStringLiteral("timeout"));
        if (!m_model.commit(history + *change->templates))
            return TemplateAgentProtocol::failure(QStringLiteral("saveFailed"));
        if (!m_model.setSavedFolders(*change->folders)) {
            // The settings could not take the order: the templates go back as they were.
            m_model.commit(clips);
            return TemplateAgentProtocol::failure(QStringLiteral("saveFailed"));
        }
        DiagnosticLog::record(QStringLiteral("agent.templates.changed"),
                              {{QStringLiteral("count"), QString::number(change->templates->size())}});
    }
    return change->response;
}

QByteArray TemplateAgentController::serialize(const QJsonObject &reply)
{
    const QByteArray bytes = json::write(reply);
    return bytes.isEmpty() ? fallbackReply : bytes;
}

QString TemplateAgentController::defaultResourceDirectory()
{
    if (!QCoreApplication::instance())
        return QString();
    return resourceDirectoryBeside(QCoreApplication::applicationDirPath());
}

QString TemplateAgentController::resourceDirectoryBeside(const QString &executableDirectory)
{
    const QString folder = QDir::cleanPath(executableDirectory + QStringLiteral("/../share/ostrel"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QByteArray TemplateAgentController::skillNamingProgram(const QByteArray &skill, const QString &program)
{
    if (program.isEmpty())
        return skill;
    QByteArray named = skill;
    named.replace(QByteArrayLiteral("ostrel --agent-request"),
                  shellWord(QFile::encodeName(program)) + QByteArrayLiteral(" --agent-request"));
    return named;
}

void TemplateAgentController::installSkill(bool claude)
{
    if (m_resourceDirectory.isEmpty())
        return;
    const QString source = m_resourceDirectory + QStringLiteral("/AgentSupport/") + skillFolderName;
    const QString parent
        = m_homeDirectory + (claude ? QStringLiteral("/.claude/skills") : QStringLiteral("/.codex/skills"));
    const QString target = parent + QLatin1Char('/') + skillFolderName;
    if (!pathExists(source + QStringLiteral("/SKILL.md"))) {
        setSkillNotice(AgentTexts::skillMissing);
        return;
    }
    if (pathExists(target)) {
        setSkillNotice(AgentTexts::skillAlreadyInstalled(claude ? AgentTexts::claudeCode : AgentTexts::codex));
        return;
    }
    if (!QDir().mkpath(parent) || !copyFolder(source, target)
        || !nameProgramInSkill(target + QStringLiteral("/SKILL.md"), m_commandPath)) {
        // A half-copied skill would count as registered on the next press: remove it.
        if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink())
            QDir(target).removeRecursively();
        setSkillNotice(AgentTexts::skillFailed);
        return;
    }
    setSkillNotice(AgentTexts::skillInstalled);
}

void TemplateAgentController::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

void TemplateAgentController::setSkillNotice(const QString &notice)
{
    m_skillNotice = notice;
    Q_EMIT skillNoticeChanged(notice);
}

} // namespace ostrel
