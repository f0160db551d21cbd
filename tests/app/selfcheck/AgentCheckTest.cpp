/*
 * Tests AgentCheck::verify on a self-check shell. It first runs on the real model and socket,
 * where all ten keys hold and the run's summary reports nothing failed. It then runs with the
 * request, handle or accept paths wrapped so that one step misbehaves. The helpers answering and
 * freshTicketOn take a Paths value and replace one of its functions with a wrapper that counts
 * calls and passes every call but the chosen one to the wrapped path. Each mutant gets its own
 * fresh shell, so the model state one fault leaves behind never reaches the next case.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/selfcheck/AgentCheck.h"
#include "app/selfcheck/SelfCheckProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ostrel;

namespace {

// The ten keys a complete record carries, handed to test::falseKeys as the set to judge; the
// summary line's count of 11 is these plus the paste keystroke check.
const QStringList allKeys{"socketConnected",           "historyDenied",    "createdAndReadBack",     "historyPreserved",
                          "openEditorBlocksMutation",  "templateDeleted",  "disabledRejectsRequest", "newCopyPreserved",
                          "clearPreventsResurrection", "commitExactlyOnce"};

QStringList falseKeys(const QJsonObject &record) { return test::falseKeys(record, allKeys); }

QString operation(const QJsonObject &payload) { return payload.value(QStringLiteral("operation")).toString(); }

// A request path that answers the n-th request of `op` itself.
AgentCheck::Paths answering(AgentCheck::Paths paths, const QString &op, int nth,
                            std::function<QJsonObject(const QJsonObject &, const QString &)> answer)
{
    // The counter lives on the heap and is shared, so every copy of the std::function advances one
    // count; a by-value int in this non-mutable lambda could not be incremented at all.
    auto seen = std::make_shared<int>(0);
    paths.request
        = [real = paths.request, op, nth, answer, seen](const QJsonObject &payload, const QString &directory) {
              // The increment only happens when the operation matches, so nth counts requests of
              // op alone. For example, with op "get" and nth 2, the first get and any create or
              // delete in between go to the real path.
              if (operation(payload) == op && ++*seen == nth)
                  return answer(payload, directory);
              // Every request that is not the chosen one reaches the wrapped path unchanged,
              // including earlier wrappers when calls are stacked.
              return real(payload, directory);
          };
    return paths;
}

// An accept path whose n-th commit takes a fresh ticket: a gate that forgot the
// change, the clearing or the first commit.
AgentCheck::Paths freshTicketOn(AppModel &model, AgentCheck::Paths paths, int nth, std::function<void()> after = {})
{
    auto seen = std::make_shared<int>(0);
    paths.accept
        = [&model, real = paths.accept, nth, seen, after](const Clip &clip, const CaptureCommitGate::Ticket &ticket) {
              // Every commit through accept advances the count, whatever ticket it carries.
              if (++*seen != nth)
                  return real(clip, ticket);
              // The nth commit is handed a ticket freshly begun at this moment in place of the one
              // the check passed in; after then runs, for example to make an external copy once
              // that commit is in.
              real(clip, model.capture().beginCapture());
              if (after)
                  after();
          };
    return paths;
}

} // namespace

// Uses the one-argument verify, which takes the real paths; the shell's directory must exist
// first.
TEST(AgentCheck, OnTheRealModelAndSocketEveryKeyHoldsAndNoSocketFolderIsLeft)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // Read before verify runs, so that afterwards the test can show the per-run folder is gone.
    const QString socketFolder = shell.model().agents().socketDirectory();
    const QJsonObject record = AgentCheck::verify(*shell.run);
    EXPECT_EQ(falseKeys(record), QStringList());
    // Exactly ten entries: no key is missing and none is added.
    EXPECT_EQ(record.size(), 10);
    // The model as the check leaves it.
    EXPECT_EQ(SelfCheckProbe::historyCount(shell.model()), 1);
    EXPECT_EQ(SelfCheckProbe::pasteboardString(shell.model()), QStringLiteral("CURRENT OCR"));
    EXPECT_FALSE(shell.model().agents().enabled());
    EXPECT_FALSE(QFileInfo::exists(socketFolder));
    EXPECT_EQ(shell.keys->pastes.size(), 0); // nothing was typed anywhere

    EXPECT_TRUE(shell.run->writeRecord(AgentCheck::recordFile, record));
    shell.run->finish(false);
    EXPECT_EQ(shell.run->exitStatus(), 0);
    // Ten keys and the paste keystrokes the run judges at its end.
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY agent-result.json: 0 of 11 failed"), 1) << shell.printed.toStdString();
}

// A file put where the socket folder must go makes the server unable to start. Exactly the five
// keys that need a live connection fail; the history, ticket and disabled-switch keys still hold
// without one.
TEST(AgentCheck, AnUnusableSocketFolderFailsExactlyTheSocketKeys)
{
    test::SelfCheckShell shell;
    // A file where the per-run socket folder must go: the server cannot start.
    const QString blocker = shell.model().agents().socketDirectory();
    ASSERT_TRUE(test::emptyFileAt(blocker));
    const QJsonObject record = AgentCheck::verify(*shell.run);
    EXPECT_EQ(falseKeys(record),
              QStringList({"socketConnected", "historyDenied", "createdAndReadBack", "openEditorBlocksMutation",
                           "templateDeleted"}));
    // The blocking file is removed by the test itself once the record is taken.
    QFile::remove(blocker);
}

// Each mutant wraps realPaths of its own shell's model. The record must then show only the
// mutant's key as false, the run must exit with 1, and the output must hold one FAIL line naming
// the key and a summary of 1 of 11.
TEST(AgentCheck, EachFaultTurnsExactlyItsKeyFalseAndTheRunFailsNamingIt)
{
    struct Mutant {
        const char *key;
        std::function<AgentCheck::Paths(test::SelfCheckShell &, AgentCheck::Paths)> make;
    };
    // An empty object stands for a request that got no reply.
    const auto noReply = [](const QJsonObject &, const QString &) { return QJsonObject(); };
    const Mutant mutants[] = {
        {"historyDenied", [&](test::SelfCheckShell &, AgentCheck::Paths p) { return answering(p, "get", 1, noReply); }},
        {"createdAndReadBack",
         [](test::SelfCheckShell &, AgentCheck::Paths p) {
             // Forwards the second get to the real path, then overwrites the template's text in
             // the reply, so the read-back no longer matches what was created.
             return answering(p, "get", 2, [real = p.request](const QJsonObject &payload, const QString &directory) {
                 QJsonObject reply = real(payload, directory);
                 QJsonObject summary = reply.value(QStringLiteral("template")).toObject();
                 summary.insert(QStringLiteral("text"), QStringLiteral("Other text"));
                 reply.insert(QStringLiteral("template"), summary);
                 return reply;
             });
         }},
        {"historyPreserved",
         [](test::SelfCheckShell &shell, AgentCheck::Paths p) {
             // An agent path that reached the history: the clip is gone after "create".
             return answering(p, "create", 1,
                              [&shell, real = p.request](const QJsonObject &payload, const QString &directory) {
                                  // Keeps only template clips and commits them before the real
                                  // create runs, so the history is emptied along the agent's path.
                                  QList<Clip> kept;
                                  for (const Clip &clip : shell.model().clips())
                                      if (clip.isTemplate)
                                          kept << clip;
                                  shell.model().commit(kept);
                                  return real(payload, directory);
                              });
         }},
        {"openEditorBlocksMutation",
         [](test::SelfCheckShell &, AgentCheck::Paths p) {
             // The first delete never reaches the model and answers ok false with a conflict
             // error; this turns openEditorBlocksMutation alone false.
             return answering(p, "delete", 1, [](const QJsonObject &, const QString &) {
                 return QJsonObject{{QStringLiteral("ok"), false},
                                    {QStringLiteral("error"), QStringLiteral("conflict")}};
             });
         }},
        {"templateDeleted",
         [](test::SelfCheckShell &, AgentCheck::Paths p) {
             // "ok" without the deletion: the template is still there.
             return answering(p, "delete", 2, [](const QJsonObject &, const QString &) {
                 return QJsonObject{{"ok", true}};
             });
         }},
        {"disabledRejectsRequest",
         [](test::SelfCheckShell &shell, AgentCheck::Paths p) {
             // Before each handled request, the integration is switched back on, so a request made
             // while it should be disabled is served.
             p.handle = [&shell, real = p.handle](const QByteArray &request) {
                 shell.model().agents().setEnabled(true); // a switch that does not turn the integration off
                 return real(request);
             };
             return p;
         }},
        {"newCopyPreserved",
         [](test::SelfCheckShell &shell, AgentCheck::Paths p) {
             // The first commit goes in on a fresh ticket, and an external copy of NEW COPY
             // follows it.
             return freshTicketOn(shell.model(), p, 1, [&shell] {
                 SelfCheckProbe::externalCopy(shell.model(), QStringLiteral("NEW COPY"));
             });
         }},
        {"clearPreventsResurrection",
         [](test::SelfCheckShell &shell, AgentCheck::Paths p) { return freshTicketOn(shell.model(), p, 2); }},
        {"commitExactlyOnce",
         [](test::SelfCheckShell &shell, AgentCheck::Paths p) { return freshTicketOn(shell.model(), p, 4); }},
    };
    // A new shell per mutant, with its directory made before verify, so the record can be written.
    for (const Mutant &mutant : mutants) {
        test::SelfCheckShell shell;
        ASSERT_TRUE(QDir().mkpath(shell.directory));
        const QJsonObject record
            = AgentCheck::verify(*shell.run, mutant.make(shell, AgentCheck::realPaths(shell.model())));
        EXPECT_EQ(falseKeys(record), QStringList{QString::fromLatin1(mutant.key)}) << mutant.key;
        shell.run->writeRecord(AgentCheck::recordFile, record);
        shell.run->finish(false);
        EXPECT_EQ(shell.run->exitStatus(), 1) << mutant.key;
        const QByteArray line
            = "SELF-CHECK FAIL agent-result.json " + QByteArray(mutant.key) + ": expected true, got false";
        EXPECT_EQ(shell.lines(line), 1) << shell.printed.toStdString();
        EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY agent-result.json: 1 of 11 failed"), 1) << mutant.key;
    }
}

TEST(AgentCheck, ATemplateLeftByAFailedDeletionDoesNotFailTheCaptureKeys)
{
    test::SelfCheckShell shell;
    // Both deletions lost on the way: the created template stays in the model.
    auto paths = AgentCheck::realPaths(shell.model());
    // Stacked wraps each count deletes on their own. The outer one passes the first delete to the
    // inner one, which answers it empty; the outer one answers the second delete empty itself.
    // Neither delete reaches the model.
    paths = answering(paths, "delete", 1, [](const QJsonObject &, const QString &) { return QJsonObject(); });
    paths = answering(paths, "delete", 2, [](const QJsonObject &, const QString &) { return QJsonObject(); });
    const QJsonObject record = AgentCheck::verify(*shell.run, paths);
    EXPECT_EQ(falseKeys(record), QStringList({"openEditorBlocksMutation", "templateDeleted"}));
    // The template created during the check is still there after the run.
    EXPECT_EQ(shell.model().templates().size(), 1);
}
