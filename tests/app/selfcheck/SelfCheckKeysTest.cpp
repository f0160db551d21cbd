#include "fixtures/SelfCheckShell.h"

#include "app/selfcheck/SelfCheckKeys.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

using Kind = Expectation::Kind;

struct FixtureKeys : RecordKeys {
    Key shown{this, "shown"};
    Key sent{this, "sent", Kind::isFalse};
    Key count{this, "count", Kind::informational};
    Key frame{this, "frame", Kind::data};
    // Expected only when the run asks for its phase.
    Key live{this, "live", [](const QStringList &arguments) -> std::optional<Expectation> {
                 if (!arguments.contains(QStringLiteral("--live")))
                     return std::nullopt;
                 return Expectation{QString(), Kind::isTrue};
             }};
};

struct OtherKeys : RecordKeys {
    Key stray{this, "stray"};
};

QStringList keysOf(const QList<Expectation> &table)
{
    QStringList keys;
    for (const Expectation &expectation : table)
        keys << expectation.key;
    return keys;
}

} // namespace

TEST(SelfCheckKeys, TheTableIsTheDeclaredKeysInTheirOrderForTheRunsArguments)
{
    const FixtureKeys keys;
    EXPECT_EQ(keysOf(keys.table()), QStringList({"shown", "sent", "count", "frame"}));
    const QList<Expectation> live = keys.table({QStringLiteral("--live")});
    EXPECT_EQ(keysOf(live), QStringList({"shown", "sent", "count", "frame", "live"}));
    EXPECT_EQ(live.at(1).kind, Kind::isFalse);
    EXPECT_EQ(live.at(4).kind, Kind::isTrue);
    EXPECT_EQ(keys.names(), QStringList({"shown", "sent", "count", "frame", "live"}));
}

// Each key is written once, through its declaration: the record holds it under
// that name and the verdict judges it there.
TEST(SelfCheckKeys, AHoldingRecordWrittenThroughItsKeysPassesAndItsDataIsNeitherJudgedNorPrinted)
{
    test::SelfCheckShell shell;
    const FixtureKeys keys;
    CheckRecord record(*shell.run, QStringLiteral("fixture"), keys);
    record.probe(keys.shown, [] { return true; });
    record.put(keys.sent, false);
    record.put(keys.count, 3);
    record.put(keys.frame, QStringLiteral("{{0, 0}, {10, 10}}"));
    EXPECT_EQ(QStringList(record.record().keys()), QStringList({"count", "frame", "sent", "shown"}));
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    EXPECT_TRUE(shell.run->writeRecord(QStringLiteral("fixture.json"), record.record(), keys.table()));
    shell.run->finish(true);
    EXPECT_EQ(shell.run->exitStatus(), 0) << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK INFO fixture.json count: 3"), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("frame"), 0) << shell.printed.toStdString();
    // Two verdicts and the paste keystrokes the run judges at its end.
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY fixture.json: 0 of 3 failed"), 1) << shell.printed.toStdString();
}

// The two ways a key could slip past its verdict: expected but never written
// (a part of the check that did not run), and written into a record whose
// table does not hold it (a key of another table). Both fail the run.
TEST(SelfCheckKeys, AKeyNeverWrittenOrWrittenFromAnotherTableFailsTheRunNamingIt)
{
    test::SelfCheckShell shell;
    const FixtureKeys keys;
    const OtherKeys other;
    CheckRecord record(*shell.run, QStringLiteral("fixture"), keys);
    record.put(keys.sent, false);
    record.put(other.stray, true);
    EXPECT_FALSE(record.record().contains(QStringLiteral("stray")));
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    shell.run->writeRecord(QStringLiteral("fixture.json"), record.record(), keys.table());
    shell.run->finish(true);
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL fixture.json shown: expected true, got missing"), 1)
        << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL fixture stray: expected a key of its record's table, got a key of another "
                          "table"),
              1)
        << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY fixture.json: 2 of 4 failed"), 1) << shell.printed.toStdString();
}

TEST(SelfCheckKeys, APartThatCouldNotRunWritesItsKeysFalseAndKeepsWhatItWrote)
{
    test::SelfCheckShell shell;
    const FixtureKeys keys;
    CheckRecord record(*shell.run, QStringLiteral("fixture"), keys);
    record.put(keys.shown, true);
    record.falseWhereMissing({&keys.shown, &keys.live});
    EXPECT_EQ(record.record(), QJsonObject({{QStringLiteral("shown"), true}, {QStringLiteral("live"), false}}));
}
