#include "app/selfcheck/AgentCheck.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/SelfCheckFolder.h"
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

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// A member read only with its expected type: anything else does not match.
bool isText(const QJsonObject &reply, const QString &key, const QString &text)
{
    const QJsonValue value = reply.value(key);
    return value.isString() && value.toString() == text;
}

QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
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
    return std::any_of(clips.cbegin(), clips.cend(), [](const Clip &clip) { return clip.isTemplate; });
}

} // namespace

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
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    if (!*reply)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(**reply);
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
    const auto step = [&run](const char *name) { run.step(QStringLiteral("agent"), QString::fromLatin1(name)); };
    QJsonObject record;

    Preferences preferences = model.preferences();
    preferences.expire = false;
    model.setPreferences(preferences);

    const Clip history = Clip::fromText(QStringLiteral("PRIVATE TEST HISTORY"), source);
    model.history().addHistory(history, true);

    agents.setEnabled(true);
    const QString directory = agents.socketDirectory();
    const auto send = [&](const QJsonObject &payload) { return paths.request(payload, directory); };

    step("socketConnected");
    record.insert(QStringLiteral("socketConnected"),
                  isText(send({{QStringLiteral("operation"), QStringLiteral("status")}}), QStringLiteral("scope"),
                         QStringLiteral("templates-only")));

    step("historyDenied");
    const QString historyId = history.id.toString(QUuid::WithoutBraces).toUpper();
    record.insert(
        QStringLiteral("historyDenied"),
        isText(send({{QStringLiteral("operation"), QStringLiteral("get")}, {QStringLiteral("id"), historyId}}),
               QStringLiteral("error"), QStringLiteral("notFound")));

    step("createdAndReadBack");
    const QJsonObject created = send({{QStringLiteral("operation"), QStringLiteral("create")},
                                      {QStringLiteral("title"), QStringLiteral("Agent fixture")},
                                      {QStringLiteral("text"), QStringLiteral("Template text")},
                                      {QStringLiteral("folder"), QStringLiteral("未分類")}});
    const QJsonObject summary = created.value(QStringLiteral("template")).toObject();
    const QString createdId = textOf(summary, QStringLiteral("id"));
    const QJsonObject readBack
        = send({{QStringLiteral("operation"), QStringLiteral("get")}, {QStringLiteral("id"), createdId}});
    const QJsonValue readTemplate = readBack.value(QStringLiteral("template"));
    record.insert(QStringLiteral("createdAndReadBack"),
                  readTemplate.isObject()
                      && isText(readTemplate.toObject(), QStringLiteral("text"), QStringLiteral("Template text")));

    step("historyPreserved");
    record.insert(QStringLiteral("historyPreserved"), hasClip(model, history.id));

    const QJsonObject deletion{{QStringLiteral("operation"), QStringLiteral("delete")},
                               {QStringLiteral("id"), createdId},
                               {QStringLiteral("version"), textOf(summary, QStringLiteral("version"))}};
    step("openEditorBlocksMutation");
    agents.setCanModify([] { return false; });
    record.insert(QStringLiteral("openEditorBlocksMutation"),
                  isText(send(deletion), QStringLiteral("error"), QStringLiteral("editorOpen")));

    step("templateDeleted");
    agents.setCanModify([] { return true; });
    const QJsonValue deleted = send(deletion).value(QStringLiteral("ok"));
    record.insert(QStringLiteral("templateDeleted"), deleted.isBool() && deleted.toBool() && !hasTemplate(model));

    step("disabledRejectsRequest");
    agents.setEnabled(false);
    record.insert(QStringLiteral("disabledRejectsRequest"),
                  isText(paths.handle(compact({{QStringLiteral("operation"), QStringLiteral("list")}})),
                         QStringLiteral("error"), QStringLiteral("disabled")));
    if (!agents.enabled())
        SelfCheckFolder::removeSocketFolder(directory); // the server stopped: the run leaves no socket folder

    // The capture commit gate. Clips are counted in the history only: a
    // template an agent request left behind says nothing about the gate.
    step("newCopyPreserved");
    const CaptureCommitGate::Ticket a = SelfCheckProbe::beginTicket(model);
    model.copy(Clip::fromText(QStringLiteral("NEW COPY"), source), {.plain = true});
    const qsizetype beforeStale = SelfCheckProbe::historyCount(model);
    paths.accept(Clip::fromText(QStringLiteral("STALE OCR"), source), a);
    record.insert(QStringLiteral("newCopyPreserved"),
                  SelfCheckProbe::pasteboardString(model) == QLatin1String("NEW COPY")
                      && SelfCheckProbe::historyCount(model) == beforeStale);

    step("clearPreventsResurrection");
    const CaptureCommitGate::Ticket b = SelfCheckProbe::beginTicket(model);
    model.editing().clearHistory();
    paths.accept(Clip::fromText(QStringLiteral("CLEARED OCR"), source), b);
    record.insert(QStringLiteral("clearPreventsResurrection"),
                  SelfCheckProbe::historyCount(model) == 0
                      && SelfCheckProbe::pasteboardString(model) == QLatin1String("NEW COPY"));

    step("commitExactlyOnce");
    const CaptureCommitGate::Ticket c = SelfCheckProbe::beginTicket(model);
    const qsizetype beforeCurrent = SelfCheckProbe::historyCount(model);
    paths.accept(Clip::fromText(QStringLiteral("CURRENT OCR"), source), c);
    const qsizetype afterCurrent = SelfCheckProbe::historyCount(model);
    paths.accept(Clip::fromText(QStringLiteral("DUPLICATE OCR"), source), c);
    record.insert(QStringLiteral("commitExactlyOnce"),
                  afterCurrent == beforeCurrent + 1 && SelfCheckProbe::historyCount(model) == afterCurrent
                      && SelfCheckProbe::pasteboardString(model) == QLatin1String("CURRENT OCR"));
    return record;
}

} // namespace ostrel::AgentCheck
