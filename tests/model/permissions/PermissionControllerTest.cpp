#include "app/model/permissions/PermissionController.h"
#include "app/model/permissions/PermissionTexts.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

class PermissionControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logDir.isValid());
        DiagnosticLog::setDirectory(logDir.path());
    }
    void TearDown() override { DiagnosticLog::setDirectory({}); }

    // The stages and details written to the diagnostic log so far.
    QList<QPair<QString, QJsonObject>> records() const
    {
        QList<QPair<QString, QJsonObject>> result;
        QFile file(DiagnosticLog::filePath());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            result.append(
                {object.value(QStringLiteral("stage")).toString(), object.value(QStringLiteral("details")).toObject()});
        }
        return result;
    }

    QTemporaryDir logDir;
    double now = 1000.0;
    ScopedClock clock{[this] { return Timestamp{now}; }};
    FakeAccessibility accessibility;
};

TEST_F(PermissionControllerTest, StartsFromTheCurrentPermissions)
{
    accessibility.trusted = true;
    accessibility.screen = false;
    PermissionController controller(accessibility);
    EXPECT_TRUE(controller.pasteGranted());
    EXPECT_FALSE(controller.screenGranted());
    EXPECT_FALSE(controller.checkingScreen());
    EXPECT_FALSE(controller.screenVerified());
    EXPECT_EQ(controller.screenMessage(), std::nullopt);
    EXPECT_FALSE(controller.adHocSignature());
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(PermissionControllerTest, UnforcedRefreshesReadTheSystemAtMostOnceASecond)
{
    PermissionController controller(accessibility);
    const int before = accessibility.trustChecks;

    controller.refresh(false); // the first one always reads
    EXPECT_EQ(accessibility.trustChecks, before + 1);
    EXPECT_EQ(controller.lastRefresh(), Timestamp{1000.0});

    struct Step {
        double at;
        bool force;
        bool reads;
    };
    const Step steps[] = {
        {1000.5, false, false}, // half a second later
        {1001.0, false, false}, // exactly one second still counts as too soon
        {1001.0, true, true}, // a forced refresh always reads
        {1002.01, false, true}, // more than a second after the forced one
        {1002.01, true, true},  {500.0, false, true}, // the clock was set back: the state is read again
    };
    for (const Step &step : steps) {
        now = step.at;
        const int checks = accessibility.trustChecks;
        const int screenChecks = accessibility.screenChecks;
        controller.refresh(step.force);
        EXPECT_EQ(accessibility.trustChecks, checks + (step.reads ? 1 : 0)) << step.at;
        // The screen is read again only by a forced refresh.
        EXPECT_EQ(accessibility.screenChecks, screenChecks + (step.force ? 1 : 0)) << step.at;
    }
}

// The watch refreshes twice a second: over a minute of polls the screen check
// (a root window grab on X11) runs only after a change of the screens, while a
// change of the permission to post keys is still seen within a second.
TEST_F(PermissionControllerTest, PollsReadTheScreenOnlyAfterTheScreensChanged)
{
    accessibility.screen = true;
    PermissionController controller(accessibility);
    const int screenChecks = accessibility.screenChecks;
    const auto pollFor = [&](double seconds) {
        for (double end = now + seconds; now < end;) {
            now += 0.5;
            controller.refresh(false);
        }
    };

    pollFor(60);
    EXPECT_EQ(accessibility.screenChecks, screenChecks);
    accessibility.trusted = true;
    pollFor(1.5);
    EXPECT_TRUE(controller.pasteGranted());

    // A screen went away and with it the screen access: one read, at the next poll.
    accessibility.screen = false;
    controller.screensChanged();
    EXPECT_EQ(accessibility.screenChecks, screenChecks);
    pollFor(60);
    EXPECT_EQ(accessibility.screenChecks, screenChecks + 1);
    EXPECT_FALSE(controller.screenGranted());

    // What the settings page asks for is read at once.
    accessibility.screen = true;
    controller.refresh(true);
    EXPECT_EQ(accessibility.screenChecks, screenChecks + 2);
    EXPECT_TRUE(controller.screenGranted());
}

TEST_F(PermissionControllerTest, ChangesAreStoredAndLogged)
{
    accessibility.screen = true;
    PermissionController controller(accessibility);
    int pasteSignals = 0;
    QObject::connect(&controller, &PermissionController::pasteGrantedChanged, [&] { ++pasteSignals; });

    // A verification leaves a verified state and its message.
    controller.verifyScreen();
    ASSERT_TRUE(accessibility.finishScreenCheck(1));
    ASSERT_TRUE(controller.screenVerified());

    accessibility.trusted = true;
    accessibility.screen = false;
    controller.refresh(true);
    EXPECT_TRUE(controller.pasteGranted());
    EXPECT_EQ(pasteSignals, 1);
    EXPECT_FALSE(controller.screenGranted());
    // The earlier verification no longer applies.
    EXPECT_FALSE(controller.screenVerified());
    EXPECT_EQ(controller.screenMessage(), std::nullopt);

    controller.refresh(true); // nothing changed: nothing logged
    const auto logged = records();
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[1].first, QStringLiteral("permissions.paste.changed"));
    EXPECT_EQ(logged[1].second.value(QStringLiteral("granted")).toString(), QStringLiteral("true"));
    EXPECT_EQ(logged[2].first, QStringLiteral("permissions.screen.changed"));
    EXPECT_EQ(logged[2].second.value(QStringLiteral("granted")).toString(), QStringLiteral("false"));
}

TEST_F(PermissionControllerTest, RequestPasteAsksOnlyWhenMissingAndLogsNothingOfItsAnswer)
{
    {
        accessibility.trusted = true;
        PermissionController controller(accessibility);
        controller.requestPaste();
        EXPECT_EQ(accessibility.trustRequests, 0);
        EXPECT_TRUE(controller.pasteGranted());
    }
    accessibility.trusted = false;
    accessibility.trustAfterPrompt = true;
    PermissionController controller(accessibility);
    controller.requestPaste();
    EXPECT_EQ(accessibility.trustRequests, 1);
    EXPECT_TRUE(controller.pasteGranted());
    EXPECT_EQ(controller.lastRefresh(), Timestamp{1000.0}); // from the forced refresh before the prompt
    EXPECT_TRUE(records().isEmpty());
    // The next refresh sees the same trust and logs nothing either.
    controller.refresh(true);
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(PermissionControllerTest, RequestScreenVerifiesWhenGrantedAndOnlyAsksWhenNot)
{
    accessibility.screen = false;
    PermissionController controller(accessibility);
    controller.requestScreen();
    EXPECT_EQ(accessibility.screenRequests, 1);
    EXPECT_EQ(accessibility.screenCaptureChecks, 0);
    EXPECT_FALSE(controller.checkingScreen());

    accessibility.screenAfterRequest = true;
    controller.requestScreen();
    EXPECT_EQ(accessibility.screenRequests, 2);
    EXPECT_TRUE(controller.checkingScreen());

    ASSERT_TRUE(accessibility.finishScreenCheck(1));
    controller.requestScreen(); // granted now: straight to the verification
    EXPECT_EQ(accessibility.screenRequests, 2);
    EXPECT_EQ(accessibility.screenCaptureChecks, 2);
}

TEST_F(PermissionControllerTest, VerificationOutcomes)
{
    struct Case {
        Result<int> answer;
        bool verified;
        QString message;
        QString stage;
        QMap<QString, QString> details;
    };
    const Case cases[] = {
        {2,
         true,
         PermissionTexts::screenVerified,
         QStringLiteral("permissions.screen.checked"),
         {{QStringLiteral("available"), QStringLiteral("true")}}},
        {0,
         false,
         PermissionTexts::screenNoDisplay,
         QStringLiteral("permissions.screen.checked"),
         {{QStringLiteral("available"), QStringLiteral("false")}}},
        {fail(Error{QStringLiteral("Ostrel.ScreenCapture"), 2, {}}),
         false,
         PermissionTexts::screenFailure,
         QStringLiteral("permissions.screen.failure"),
         {{QStringLiteral("domain"), QStringLiteral("Ostrel.ScreenCapture")},
          {QStringLiteral("code"), QStringLiteral("2")}}},
    };
    for (const Case &c : cases) {
        QFile::remove(DiagnosticLog::filePath());
        accessibility.screen = true;
        PermissionController controller(accessibility);
        controller.verifyScreen();
        ASSERT_TRUE(controller.checkingScreen());
        EXPECT_EQ(controller.screenMessage(), std::nullopt);

        const int checks = accessibility.screenCaptureChecks;
        controller.verifyScreen(); // one verification at a time
        EXPECT_EQ(accessibility.screenCaptureChecks, checks);

        ASSERT_TRUE(accessibility.finishScreenCheck(c.answer));
        EXPECT_FALSE(controller.checkingScreen());
        EXPECT_EQ(controller.screenVerified(), c.verified);
        EXPECT_EQ(controller.screenMessage(), c.message);
        const auto logged = records();
        ASSERT_EQ(logged.size(), 1);
        EXPECT_EQ(logged[0].first, c.stage);
        EXPECT_EQ(logged[0].second.toVariantMap().size(), c.details.size());
        for (auto it = c.details.begin(); it != c.details.end(); ++it)
            EXPECT_EQ(logged[0].second.value(it.key()).toString(), it.value()) << it.key().toStdString();
    }
}

TEST_F(PermissionControllerTest, VerificationWithoutScreenAccessOnlyGuides)
{
    accessibility.screen = false;
    PermissionController controller(accessibility);
    controller.verifyScreen();
    EXPECT_FALSE(controller.checkingScreen());
    EXPECT_EQ(accessibility.screenCaptureChecks, 0);
    EXPECT_EQ(controller.screenMessage(), PermissionTexts::screenNotGranted);
}

TEST_F(PermissionControllerTest, AnAnswerAfterTheControllerIsGoneIsDropped)
{
    accessibility.screen = true;
    {
        PermissionController controller(accessibility);
        controller.verifyScreen();
    }
    EXPECT_TRUE(accessibility.finishScreenCheck(1)); // must not touch the destroyed controller
    EXPECT_TRUE(records().isEmpty());
}

} // namespace
} // namespace ostrel
