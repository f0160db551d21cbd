/*
 * Tests AIAndColorCheck, a self-check step that registers a colour hot key, offers a binding that
 * is already taken, runs an AI job with no key and saves a fixture result, recording each verdict
 * in a JSON object. verify() runs either on the real paths of a SelfCheckShell or on Paths with
 * one part replaced. judge() writes the record with the check's expectations, finishes the run and
 * returns its exit status, and the shell's printed output is searched for the result lines. A
 * passing run has every verdict true, liveAPIRequestPerformed false and no call to the service
 * client.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "app/selfcheck/AIAndColorCheck.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/shell/application/AIWindows.h"
#include "app/shell/shortcuts/ShortcutManager.h"
#include "app/views/ai/AIWindowController.h"
#include "platform/ai/AIClient.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;

namespace {

// The seven verdicts a passing run reports as true; the record's eighth key,
// liveAPIRequestPerformed, must be false.
const QStringList verdictKeys{"colorShortcutRegistered", "duplicateShortcutRejected", "colorShortcutRoundTrip",
                              "noAutomaticAIRequest",    "missingKeyHandled",         "fixtureResultCopied",
                              "fixtureResultSaved"};

// Lists those of the seven keys that are not true, so a passing record gives an empty list.
QStringList falseKeys(const QJsonObject &record) { return test::falseKeys(record, verdictKeys); }

// Writes the record under the check's key, ends the run and returns its status.
int judge(test::SelfCheckShell &shell, const QJsonObject &record)
{
    shell.run->writeRecord(QStringLiteral("ai.json"), record, AIAndColorCheck::expectations());
    shell.run->finish(false);
    // These tests expect 0 for a record that meets every expectation and 1 when any key fails.
    return shell.run->exitStatus();
}

} // namespace

TEST(AIAndColorCheck, OnTheRealWindowsEveryKeyHoldsAndNothingIsSent)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    // The history count is taken first, so the test can see that the fixture result was added
    // exactly once.
    const qsizetype before = SelfCheckProbe::historyCount(shell.model());

    const QJsonObject record = AIAndColorCheck::verify(*shell.run);

    EXPECT_EQ(falseKeys(record), QStringList()) << shell.printed.toStdString();
    EXPECT_EQ(record.value(QStringLiteral("liveAPIRequestPerformed")), QJsonValue(false));
    // Seven verdicts plus liveAPIRequestPerformed, so an extra or missing key fails.
    EXPECT_EQ(record.size(), 8);
    EXPECT_EQ(judge(shell, record), 0) << shell.printed.toStdString();
    // What the check leaves: the hot key released but kept in the preferences,
    // the fixture result saved once and on the pasteboard, the AI window closed.
    EXPECT_FALSE(shell.delegate->shortcuts().isRegistered(QStringLiteral("color")));
    EXPECT_EQ(shell.model().preferences().shortcuts.value(QStringLiteral("color")), AIAndColorCheck::colorBinding);
    EXPECT_EQ(shell.model().preferences().colorMode, Preferences::ColorMode::mono);
    EXPECT_EQ(SelfCheckProbe::historyCount(shell.model()), before + 1);
    EXPECT_EQ(SelfCheckProbe::pasteboardString(shell.model()), AIAndColorCheck::fixtureResult);
    ASSERT_FALSE(shell.delegate->aiWindows()->windows().isEmpty());
    EXPECT_FALSE(shell.delegate->aiWindows()->windows().last()->isOpen());
    // The service client's call count stays zero: no request reached it during the check.
    EXPECT_EQ(shell.model().ai().backendCalls()->client, 0);
    // Every snapshot shows something; the AI window's at its minimum size.
    for (const QString &name : AIAndColorCheck::snapshots()) {
        const QImage image(shell.directory + QLatin1Char('/') + name + QStringLiteral(".png"));
        // Only ai-result-minimum is checked against a size, the AI window's minimum; the other
        // snapshots pass an empty QSize.
        const QSize size = name == QLatin1String("ai-result-minimum") ? AIWindowController::minimumSize : QSize();
        EXPECT_TRUE(SelfCheckElements::informative(image, size))
            << name.toStdString() << " " << image.width() << "x" << image.height();
    }
}

TEST(AIAndColorCheck, EachFaultTurnsExactlyItsKeyAndTheRunFailsNamingIt)
{
    struct Mutant {
        const char *key;
        bool expected; // the key's good value
        std::function<AIAndColorCheck::Paths(test::SelfCheckShell &)> make;
    };
    const auto real = [](test::SelfCheckShell &shell) { return AIAndColorCheck::realPaths(*shell.delegate); };
    // Each mutant replaces one part of the real paths, so that exactly one key of the record
    // flips.
    const Mutant mutants[] = {
        {"duplicateShortcutRejected", true,
         [&](test::SelfCheckShell &shell) {
             // A manager that lets a second action take a registered binding.
             AIAndColorCheck::Paths paths = real(shell);
             // For the "ocr" action the wrapped offer returns no value instead of asking the
             // manager, so the duplicate binding is not refused.
             paths.offer = [inner = paths.offer](const QString &action, const std::optional<KeyBinding> &binding) {
                 return action == QLatin1String("ocr") ? std::nullopt : inner(action, binding);
             };
             return paths;
         }},
        {"missingKeyHandled", true,
         [&](test::SelfCheckShell &shell) {
             // A run button that does nothing: no error is shown.
             AIAndColorCheck::Paths paths = real(shell);
             paths.run = [](AIJob &) {};
             return paths;
         }},
        {"liveAPIRequestPerformed", false,
         [&](test::SelfCheckShell &shell) {
             // A job that hands its text to the service client before it checks for a key.
             AIAndColorCheck::Paths paths = real(shell);
             paths.run = [&shell](AIJob &job) {
                 // static keeps the returned call alive after the lambda returns; each later run
                 // of this mutant replaces it.
                 static std::unique_ptr<AICall> call;
                 call = shell.model().ai().client().execute(AIProvider::openai, QStringLiteral("model"),
                                                            QStringLiteral("key"), AIAndColorCheck::inputText,
                                                            QString(), [](auto) {});
                 job.run();
             };
             return paths;
         }},
    };
    for (const Mutant &mutant : mutants) {
        test::SelfCheckShell shell;
        ASSERT_TRUE(QDir().mkpath(shell.directory));
        const QJsonObject record = AIAndColorCheck::verify(*shell.run, mutant.make(shell));
        for (const Expectation &expectation : AIAndColorCheck::expectations()) {
            // Expectations of kind isTrue want true and the others want false; only the mutant's
            // own key should hold the opposite value.
            const bool good = expectation.kind == Expectation::Kind::isTrue;
            const bool broken = expectation.key == QLatin1String(mutant.key);
            EXPECT_EQ(record.value(expectation.key), QJsonValue(broken ? !good : good))
                << mutant.key << ": " << expectation.key.toStdString();
        }
        EXPECT_EQ(judge(shell, record), 1) << mutant.key;
        // The failure line names the file, the key and the expected and actual values; a key that
        // should be false reads "expected false, got true".
        const QByteArray line = "SELF-CHECK FAIL ai.json " + QByteArray(mutant.key) + ": expected "
            + (mutant.expected ? "true, got false" : "false, got true");
        // The line must appear exactly once, neither missing nor repeated.
        EXPECT_EQ(shell.lines(line), 1) << shell.printed.toStdString();
    }
}

TEST(AIAndColorCheck, AHotKeyTheDesktopRefusesFailsRegistrationAndItsMessageIsPrinted)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    const KeyBinding binding = AIAndColorCheck::colorBinding;
    // The fake desktop refuses the colour binding's key and modifiers with StatusBadAccess, so
    // registration fails and only colorShortcutRegistered turns false.
    shell.hotKeys->refusals.insert(FakeHotKeyCenter::keyOf(binding.key, binding.modifiers),
                                   HotKeyCenter::StatusBadAccess);

    const QJsonObject record = AIAndColorCheck::verify(*shell.run);

    EXPECT_EQ(falseKeys(record), QStringList{"colorShortcutRegistered"});
    EXPECT_EQ(judge(shell, record), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL ai.json colorShortcutRegistered: expected true, got false"), 1);
    // Registering the refused binding again returns its message, dereferenced because this
    // registration fails; the check must have printed that same message in an INFO line.
    const QString message = *shell.delegate->shortcuts().registerBinding(QStringLiteral("color"), binding);
    EXPECT_EQ(shell.lines("SELF-CHECK INFO aiAndColor.colorShortcutRegistered: " + message.toUtf8()), 1)
        << shell.printed.toStdString();
}
