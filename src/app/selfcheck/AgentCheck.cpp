/*
 * Runs the agent self-check. With expiry off and one history clip added, it enables the agent
 * server and sends JSON requests through Paths::request to the real socket. It checks that status
 * reports a templates-only scope, that the history clip stays hidden, and that a template can be
 * created and read back, is blocked while an editor is open, and can then be deleted. It then
 * disables the server, checks that a direct handle() call is refused, and removes the socket
 * folder. The last three probes hand recognition results to the model with tickets to test the
 * capture commit gate. The probes build on one another's state: the deletion carries the id and
 * version from the creation, and each gate probe starts from the history the previous one left.
 */
#include "app/selfcheck/AgentCheck.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/SelfCheckFolder.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "core/agent/AgentSocket.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <memory>

namespace ostrel::AgentCheck {

namespace {

const QString source = QStringLiteral("取得元不明");

struct Keys : RecordKeys {
    Key socketConnected{this, "socketConnected"};
    Key historyDenied{this, "historyDenied"};
    Key createdAndReadBack{this, "createdAndReadBack"};
    Key historyPreserved{this, "historyPreserved"};
    Key openEditorBlocksMutation{this, "openEditorBlocksMutation"};
    Key templateDeleted{this, "templateDeleted"};
    Key disabledRejectsRequest{this, "disabledRejectsRequest"};
    Key newCopyPreserved{this, "newCopyPreserved"};
    Key clearPreventsResurrection{this, "clearPreventsResurrection"};
    Key commitExactlyOnce{this, "commitExactlyOnce"};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// Compact JSON is what goes over the socket and into handle().
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A member read only with its expected type: anything else does not match.
bool isText(const QJsonObject &reply, const QString &key, const QString &text)
{
    // A missing member gives an undefined value, which is not a string, so it does not match.
    const QJsonValue value = reply.value(key);
    return value.isString() && value.toString() == text;
}

QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A missing or non-string member gives an empty string. An empty id then makes the get and
    // delete requests fail their probes.
    return value.isString() ? value.toString() : QString();
}

bool hasClip(const AppModel &model, const QUuid &id)
{
    const QList<Clip> &clips = model.clips();
    return std::any_of(clips.cbegin(), clips.cend(), [&](const Clip &clip) { return clip.id == id; });
}

bool hasTemplate(const AppModel &model)
{
    const QList<Clip> &clips = model.clips();
    // Any template at all counts, so a template left from an earlier step would fail the deletion
    // probe.
    return std::any_of(clips.cbegin(), clips.cend(), [](const Clip &clip) { return clip.isTemplate; });
}

} // namespace

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

QJsonObject socketRequest(const QJsonObject &payload, const QString &directory)
{
    // Never on the main thread: the server applies each request there while
    // this call waits for the reply.
    auto reply = std::make_shared<std::optional<QByteArray>>();
    const QByteArray bytes = compact(payload);
    std::unique_ptr<QThread> thread(QThread::create([reply, bytes, directory] {
        if (Result<QByteArray> answer = AgentSocket::request(bytes, directory))
            *reply = std::move(*answer);
    }));
    // The nested loop keeps events running on this thread, so the server can apply the request
    // while the worker blocks. It quits on the thread's finished signal.
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    // This makes sure the worker has fully ended before the reply is read and the thread object is
    // destroyed.
    thread->wait();
    if (!*reply)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(**reply);
    // An unparsable reply or a JSON array yields an empty object, which fails every isText test.
    return document.isObject() ? document.object() : QJsonObject();
}

Paths realPaths(AppModel &model)
{
    Paths paths;
    paths.request = socketRequest;
    paths.handle = [&model](const QByteArray &request) { return model.agents().handle(request); };
    paths.accept = [&model](const Clip &clip, const CaptureCommitGate::Ticket &ticket) {
        model.capture().acceptRecognition(clip, false, ticket);
    };
    return paths;
}

QJsonObject verify(SelfCheckRun &run) { return verify(run, realPaths(run.model())); }

QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppModel &model = run.model();
    TemplateAgentController &agents = model.agents();
    const Keys &k = keys();
    CheckRecord record(run, QStringLiteral("agent"), k);

    Preferences preferences = model.preferences();
    // Expiry is turned off before the history fixture is added. historyPreserved later expects
    // that clip to still be there.
    preferences.expire = false;
    model.setPreferences(preferences);

    const Clip history = Clip::fromText(QStringLiteral("PRIVATE TEST HISTORY"), source);
    model.history().addHistory(history, true);

    agents.setEnabled(true);
    const QString directory = agents.socketDirectory();
    const auto send = [&](const QJsonObject &payload) { return paths.request(payload, directory); };

    record.probe(k.socketConnected, [&] {
        return isText(send({{QStringLiteral("operation"), QStringLiteral("status")}}), QStringLiteral("scope"),
                      QStringLiteral("templates-only"));
    });

    record.probe(k.historyDenied, [&] {
        // The id is formatted without braces and in upper case. Any reply other than an error of
        // notFound, including no reply, fails the probe.
        const QString historyId = history.id.toString(QUuid::WithoutBraces).toUpper();
        return isText(send({{QStringLiteral("operation"), QStringLiteral("get")}, {QStringLiteral("id"), historyId}}),
                      QStringLiteral("error"), QStringLiteral("notFound"));
    });

    QJsonObject summary;
    QString createdId;
    record.probe(k.createdAndReadBack, [&] {
        const QJsonObject created = send({{QStringLiteral("operation"), QStringLiteral("create")},
                                          {QStringLiteral("title"), QStringLiteral("Agent fixture")},
                                          {QStringLiteral("text"), QStringLiteral("Template text")},
                                          {QStringLiteral("folder"), QStringLiteral("未分類")}});
        // summary is kept for the deletion request, which needs both the id and the version of the
        // created template.
        summary = created.value(QStringLiteral("template")).toObject();
        createdId = textOf(summary, QStringLiteral("id"));
        const QJsonObject readBack
            = send({{QStringLiteral("operation"), QStringLiteral("get")}, {QStringLiteral("id"), createdId}});
        const QJsonValue readTemplate = readBack.value(QStringLiteral("template"));
        return readTemplate.isObject()
            && isText(readTemplate.toObject(), QStringLiteral("text"), QStringLiteral("Template text"));
    });

    record.probe(k.historyPreserved, [&] { return hasClip(model, history.id); });

    // The deletion request is built once and sent twice: first it must be refused while the editor
    // gate says no, then it must be accepted.
    const QJsonObject deletion{{QStringLiteral("operation"), QStringLiteral("delete")},
                               {QStringLiteral("id"), createdId},
                               {QStringLiteral("version"), textOf(summary, QStringLiteral("version"))}};
    record.probe(k.openEditorBlocksMutation, [&] {
        // A gate that refuses every change stands for an open editor. The server must answer
        // editorOpen.
        agents.setCanModify([] { return false; });
        return isText(send(deletion), QStringLiteral("error"), QStringLiteral("editorOpen"));
    });

    record.probe(k.templateDeleted, [&] {
        // With the gate allowing changes again, the identical request carrying the same version
        // must now succeed.
        agents.setCanModify([] { return true; });
        const QJsonValue deleted = send(deletion).value(QStringLiteral("ok"));
        // ok must be a true Boolean, and no template may remain in the model.
        return deleted.isBool() && deleted.toBool() && !hasTemplate(model);
    });

    record.probe(k.disabledRejectsRequest, [&] {
        // From here the server is off. The request bypasses the socket and goes straight to the
        // controller.
        agents.setEnabled(false);
        return isText(paths.handle(compact({{QStringLiteral("operation"), QStringLiteral("list")}})),
                      QStringLiteral("error"), QStringLiteral("disabled"));
    });
    // This is checked rather than assumed: a path that did not disable the server leaves the
    // folder in place.
    if (!agents.enabled())
        SelfCheckFolder::removeSocketFolder(directory); // the server stopped: the run leaves no socket folder

    // The capture commit gate. Clips are counted in the history only: a
    // template an agent request left behind says nothing about the gate.
    record.probe(k.newCopyPreserved, [&] {
        // The ticket is taken before the new copy, which makes it stale. Accepting with it must
        // change neither the pasteboard nor the history count.
        const CaptureCommitGate::Ticket a = SelfCheckProbe::beginTicket(model);
        model.copy(Clip::fromText(QStringLiteral("NEW COPY"), source), {.plain = true});
        const qsizetype beforeStale = SelfCheckProbe::historyCount(model);
        paths.accept(Clip::fromText(QStringLiteral("STALE OCR"), source), a);
        return SelfCheckProbe::pasteboardString(model) == QLatin1String("NEW COPY")
            && SelfCheckProbe::historyCount(model) == beforeStale;
    });

    record.probe(k.clearPreventsResurrection, [&] {
        // The history is cleared after the ticket is taken. The result must stay out: the history
        // stays empty and the pasteboard still holds NEW COPY.
        const CaptureCommitGate::Ticket b = SelfCheckProbe::beginTicket(model);
        model.editing().clearHistory();
        paths.accept(Clip::fromText(QStringLiteral("CLEARED OCR"), source), b);
        return SelfCheckProbe::historyCount(model) == 0
            && SelfCheckProbe::pasteboardString(model) == QLatin1String("NEW COPY");
    });

    record.probe(k.commitExactlyOnce, [&] {
        const CaptureCommitGate::Ticket c = SelfCheckProbe::beginTicket(model);
        // A fresh ticket commits once. After the clear above, the first accept takes the count
        // from 0 to 1, and the second accept with the same ticket adds nothing and leaves CURRENT
        // OCR on the pasteboard.
        const qsizetype beforeCurrent = SelfCheckProbe::historyCount(model);
        paths.accept(Clip::fromText(QStringLiteral("CURRENT OCR"), source), c);
        const qsizetype afterCurrent = SelfCheckProbe::historyCount(model);
        paths.accept(Clip::fromText(QStringLiteral("DUPLICATE OCR"), source), c);
        return afterCurrent == beforeCurrent + 1 && SelfCheckProbe::historyCount(model) == afterCurrent
            && SelfCheckProbe::pasteboardString(model) == QLatin1String("CURRENT OCR");
    });
    return record.record();
}

} // namespace ostrel::AgentCheck
