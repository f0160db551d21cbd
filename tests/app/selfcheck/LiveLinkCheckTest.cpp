#include "app/selfcheck/LiveLinkCheck.h"
#include "app/selfcheck/NativeMenuPreviewCheck.h"
#include "fixtures/SelfCheckShell.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Kind = Expectation::Kind;

QStringList keysOf(const QList<Expectation> &table)
{
    QStringList keys;
    for (const Expectation &expectation : table)
        keys << expectation.key;
    return keys;
}

Kind kindOf(const QList<Expectation> &table, const QString &key)
{
    for (const Expectation &expectation : table) {
        if (expectation.key == key)
            return expectation.kind;
    }
    ADD_FAILURE() << key.toStdString() << " is not in the table";
    return Kind::informational;
}

const QStringList liveKeys{"requested", "ogpReceived", "firstViewReceived", "inlineOGPReceived", "inlineCancelled"};
const QStringList scrollKeys{"nativeWheelScrollsWithHandoff", "scrolls", "clipboardPreserved", "opensInteractivePanel",
                             "inlineWebPageLoaded"};

// A phase's keys are expected exactly when its flag is given, accepted or not:
// a refused page must not let the run pass.
TEST(LiveLinkExpectations, FollowTheFlagsOfTheRun)
{
    const QList<Expectation> none = LiveLinkCheck::expectations({"ostrel", "--visual-smoke-only"});
    EXPECT_EQ(keysOf(none), QStringList{"requested"});
    EXPECT_EQ(kindOf(none, "requested"), Kind::isFalse);

    const QList<Expectation> live = LiveLinkCheck::expectations({"--preview-url", "file:///tmp/x"});
    for (const QString &key : liveKeys)
        EXPECT_EQ(kindOf(live, key), Kind::isTrue) << key.toStdString();
    EXPECT_EQ(kindOf(live, "error"), Kind::emptyText);
    EXPECT_EQ(kindOf(live, "host"), Kind::informational);
    EXPECT_FALSE(keysOf(live).contains("scrolls"));

    const QStringList arguments{"--scroll-fixture", "http://localhost/scroll.html"};
    const QList<Expectation> scroll = LiveLinkCheck::expectations(arguments);
    EXPECT_EQ(kindOf(scroll, "requested"), Kind::isFalse);
    for (const QString &key : scrollKeys)
        EXPECT_EQ(kindOf(scroll, key), Kind::isTrue) << key.toStdString();
    for (const Expectation &native : NativeMenuPreviewCheck::expectations(arguments))
        EXPECT_TRUE(keysOf(scroll).contains(native.key)) << native.key.toStdString();
    EXPECT_FALSE(keysOf(scroll).contains("ogpReceived"));

    // The record a refused page leaves fails the run, naming the key.
    const QJsonObject record{{"liveLink", QJsonObject{{"requested", false}}}};
    const QList<Expectation> table{{"liveLink", Kind::record, &LiveLinkCheck::expectations}};
    EXPECT_TRUE(SelfCheckExpectations::evaluate("visual-result.json", record, table, {"ostrel"}).failures.isEmpty());
    const Verdicts refused
        = SelfCheckExpectations::evaluate("visual-result.json", record, table, {"--preview-url", "example.com"});
    EXPECT_TRUE(refused.failures.filter("visual-result.json liveLink.requested: expected true, got false").size() == 1)
        << refused.failures.join('\n').toStdString();
}

struct Refusal {
    QStringList arguments;
    const char *flag;
    QStringList falseKeys;
};

// An argument that is not accepted leaves its phase out, writes its verdicts
// false and says why, once, in the run's lines; nothing is fetched or shown.
TEST(LiveLinkPhases, ARefusedPageWritesFalseAndPrintsTheRefusal)
{
    const QList<Refusal> cases{
        {{"--preview-url", "file:///tmp/page.html"}, "--preview-url", liveKeys},
        {{"--preview-url", "example.com/page"}, "--preview-url", liveKeys},
        {{"--preview-url", "http://exa mple.com/"}, "--preview-url", liveKeys},
        {{"--preview-url"}, "--preview-url", liveKeys},
        {{"--scroll-fixture", "http://localhost:8080/scroll.html"}, "--scroll-fixture", scrollKeys},
        {{"--scroll-fixture", "https://fixture.example/scroll.html"}, "--scroll-fixture", scrollKeys},
        {{"--scroll-fixture", "ftp://127.0.0.1/scroll.html"}, "--scroll-fixture", scrollKeys},
    };
    for (const Refusal &refusal : cases) {
        SCOPED_TRACE(refusal.arguments.join(' ').toStdString());
        test::SelfCheckShell shell(refusal.arguments);
        QJsonObject liveLink{{"requested", false}};
        LiveLinkCheck::liveLinkPhase(*shell.run, liveLink);
        LiveLinkCheck::scrollPhase(*shell.run, liveLink);
        for (const QString &key : refusal.falseKeys)
            EXPECT_EQ(liveLink.value(key), QJsonValue(false)) << key.toStdString();
        EXPECT_EQ(liveLink.value("requested"), QJsonValue(false));
        EXPECT_FALSE(liveLink.contains("host"));
        EXPECT_EQ(shell.lines(QByteArray("SELF-CHECK FAIL liveLink ") + refusal.flag), 1) << shell.printed.data();
        EXPECT_EQ(shell.run->failures().size(), 1);
        EXPECT_TRUE(shell.model().clips().isEmpty());
    }
}

// Without either flag both phases leave the record as the visual check began it.
TEST(LiveLinkPhases, WithoutTheirFlagsThePhasesLeaveTheRecordAlone)
{
    test::SelfCheckShell shell({"--visual-smoke-only"});
    QJsonObject liveLink{{"requested", false}};
    LiveLinkCheck::liveLinkPhase(*shell.run, liveLink);
    LiveLinkCheck::scrollPhase(*shell.run, liveLink);
    EXPECT_EQ(liveLink, (QJsonObject{{"requested", false}}));
    EXPECT_TRUE(shell.printed.isEmpty()) << shell.printed.data();
    EXPECT_TRUE(shell.run->failures().isEmpty());
}

TEST(LiveLinkPhases, AcceptOnlyWebAddressesAndScrollPagesOnTheLoopbackAddress)
{
    QString why;
    EXPECT_EQ(LiveLinkCheck::previewUrl({"a", "--preview-url", "https://example.org/x", "--preview-url", "bad"}, &why),
              QUrl("https://example.org/x"));
    EXPECT_TRUE(why.isEmpty());
    EXPECT_FALSE(LiveLinkCheck::previewUrl({"--scroll-fixture", "http://127.0.0.1/"}, &why));
    EXPECT_TRUE(why.isEmpty());
    EXPECT_EQ(LiveLinkCheck::scrollFixture({"--scroll-fixture", "http://127.0.0.1:4321/scroll.html"}, &why),
              QUrl("http://127.0.0.1:4321/scroll.html"));
    EXPECT_FALSE(LiveLinkCheck::scrollFixture({"--scroll-fixture", "http://user:secret@localhost/"}, &why));
    EXPECT_FALSE(why.isEmpty());
    // A refusal never repeats a password.
    EXPECT_FALSE(why.contains("secret")) << why.toStdString();
}

} // namespace
} // namespace ostrel
