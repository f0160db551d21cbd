/*
 * Tests the writer of self-check result records and the expectation tables that judge them. The
 * writer tests read the written bytes back and check three things: keys sorted at every nesting
 * level, four-space indented output, and a longer earlier file replaced completely. They also
 * check that writing fails when a regular file sits where the parent folder should be. The
 * expectation tests pass hand-made tables and records to evaluate and compare the resulting
 * Verdicts line by line. They also check the tables forRecord gives for known record names, and a
 * nested table whose contents follow the run's arguments.
 */
#include "app/selfcheck/SelfCheckRecord.h"
#include "app/selfcheck/SelfCheckExpectations.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel;

TEST(SelfCheckRecord, KeysAreSortedAtEveryLevelAndAnEarlierFileIsReplaced)
{
    // The temporary folder and everything written into it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/result.json");
    // An earlier, longer record: the new one must replace it, not follow it.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are longer than the new record, so any tail left behind by a write that
    // does not truncate shows up as 'x' bytes in the read-back.
    old.write(QByteArray(4096, 'x'));
    old.close();

    // Keys are out of alphabetical order at three levels: the top level, a nested object, and an
    // object inside an array. The checks below expect sorted order at each of these levels in the
    // output.
    const QJsonObject record{
        {QStringLiteral("zeta"), true},
        {QStringLiteral("alpha"), QJsonObject{{QStringLiteral("y"), 1}, {QStringLiteral("b"), 2}}},
        {QStringLiteral("mid"), QJsonArray{QJsonObject{{QStringLiteral("k2"), 0}, {QStringLiteral("k1"), 0}}}}};
    ASSERT_TRUE(SelfCheckRecord::write(path, record));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // No key or value of the record contains 'x', so any 'x' in the output can only come from the
    // earlier file.
    EXPECT_FALSE(bytes.contains('x'));
    // Each key occurs exactly once in the output, so comparing first positions compares key order.
    EXPECT_LT(bytes.indexOf("\"alpha\""), bytes.indexOf("\"mid\""));
    EXPECT_LT(bytes.indexOf("\"mid\""), bytes.indexOf("\"zeta\""));
    EXPECT_LT(bytes.indexOf("\"b\""), bytes.indexOf("\"y\""));
    EXPECT_LT(bytes.indexOf("\"k1\""), bytes.indexOf("\"k2\""));
    // A newline, four spaces and then "alpha" opening an object shows indented output with "alpha"
    // as the first top-level key.
    EXPECT_TRUE(bytes.contains("\n    \"alpha\": {\n")); // pretty-printed
}

TEST(SelfCheckRecord, AFolderThatCannotHoldTheFileIsAnError)
{
    QTemporaryDir dir;
    // A regular file is created where the record's folder should be, so "file/result.json" cannot
    // be created.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The record is empty, so the false result can only come from the path.
    EXPECT_FALSE(SelfCheckRecord::write(dir.path() + QStringLiteral("/file/result.json"), {}));
}

TEST(SelfCheckExpectations, EachWayAKeyCanFailIsNamedInOneLine)
{
    using Kind = Expectation::Kind;
    // Nine entries cover every Kind. "missing", "number" and "inverted" each break isTrue
    // differently: absent, not a Boolean, and false.
    const QList<Expectation> table{
        {QStringLiteral("present"), Kind::isTrue},          {QStringLiteral("missing"), Kind::isTrue},
        {QStringLiteral("number"), Kind::isTrue},           {QStringLiteral("inverted"), Kind::isTrue},
        {QStringLiteral("mustBeFalse"), Kind::isFalse},     {QStringLiteral("error"), Kind::emptyText},
        {QStringLiteral("nested"), Kind::record},           {QStringLiteral("count"), Kind::informational},
        {QStringLiteral("absentInfo"), Kind::informational}};
    // "missing" and "absentInfo" are left out of the record, and "nested" is an empty object with
    // no inner table.
    const QJsonObject record{{QStringLiteral("present"), true},
                             {QStringLiteral("number"), 1},
                             {QStringLiteral("inverted"), false},
                             {QStringLiteral("mustBeFalse"), true},
                             {QStringLiteral("error"), QStringLiteral("鍵がありません")},
                             {QStringLiteral("nested"), QJsonObject{}},
                             {QStringLiteral("count"), 7}};
    const Verdicts verdicts = SelfCheckExpectations::evaluate(QStringLiteral("x.json"), record, table);
    // 7 is the nine entries minus the two informational ones, so informational keys are not
    // counted as checked even when present.
    EXPECT_EQ(verdicts.checked, 7);
    EXPECT_EQ(verdicts.failures,
              QStringList({QStringLiteral("SELF-CHECK FAIL x.json missing: expected true, got missing"),
                           QStringLiteral("SELF-CHECK FAIL x.json number: expected true, got 1"),
                           QStringLiteral("SELF-CHECK FAIL x.json inverted: expected true, got false"),
                           QStringLiteral("SELF-CHECK FAIL x.json mustBeFalse: expected false, got true"),
                           QStringLiteral("SELF-CHECK FAIL x.json error: expected \"\", got \"鍵がありません\"")}));
    // Informational keys are printed, never failed, even when absent.
    EXPECT_EQ(verdicts.informational,
              QStringList({QStringLiteral("SELF-CHECK INFO x.json count: 7"),
                           QStringLiteral("SELF-CHECK INFO x.json absentInfo: missing")}));
}

TEST(SelfCheckExpectations, TheRecordsOfTheChecksHaveTheirTables)
{
    // Sorting the key names makes the comparison independent of the order of entries in each
    // table.
    const auto keys = [](const QString &file) {
        QStringList names;
        for (const Expectation &expectation : SelfCheckExpectations::forRecord(file))
            names << expectation.key;
        names.sort();
        return names;
    };
    EXPECT_EQ(keys(QStringLiteral("agent-result.json")),
              QStringList({"clearPreventsResurrection", "commitExactlyOnce", "createdAndReadBack",
                           "disabledRejectsRequest", "historyDenied", "historyPreserved", "newCopyPreserved",
                           "openEditorBlocksMutation", "socketConnected", "templateDeleted"}));
    EXPECT_EQ(keys(QStringLiteral("permissions-result.json")),
              QStringList({"actualOSPermissionsGranted", "blockedScreenRendered", "connectedScreenRendered",
                           "realAuthenticationPreventedInTest", "storageFixtureAvailable"}));
    // Only the number of keys in the full run's table is pinned.
    EXPECT_EQ(keys(QStringLiteral("result.json")).size(), 23);
    // A clean full run leaves the desktop clipboard alone and has no storage error.
    const QJsonObject clean{{QStringLiteral("generalClipboardTouched"), false},
                            {QStringLiteral("storageError"), QString()}};
    // Most keys of the full table are absent from this record and do fail; the loop only checks
    // that the two keys given here pass.
    const Verdicts verdicts = SelfCheckExpectations::evaluate(QStringLiteral("result.json"), clean);
    // An empty QString satisfies emptyText and false satisfies isFalse, so neither key may appear
    // in any failure line.
    for (const QString &line : verdicts.failures) {
        EXPECT_FALSE(line.contains(QStringLiteral("generalClipboardTouched"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("storageError"))) << line.toStdString();
    }
}

TEST(SelfCheckExpectations, ANestedRecordIsJudgedByItsOwnTableUnderItsKey)
{
    // The nested table is a function of the run's arguments; with "--quiet" it has no expectations
    // at all.
    const auto inner = [](const QStringList &arguments) -> QList<Expectation> {
        if (arguments.contains(QStringLiteral("--quiet")))
            return {};
        return {{QStringLiteral("shown"), Expectation::Kind::isTrue},
                {QStringLiteral("sent"), Expectation::Kind::isFalse}};
    };
    // "layout" is judged as a record, using the table that inner returns.
    const QList<Expectation> outer{{QStringLiteral("layout"), Expectation::Kind::record, inner}};
    const auto failures = [&](const QJsonObject &record) {
        return SelfCheckExpectations::evaluate(QStringLiteral("result.json"), record, outer).failures;
    };
    const QJsonObject holding{{QStringLiteral("shown"), true}, {QStringLiteral("sent"), false}};
    // Both inner keys hold, so the outer key passes with no lines.
    EXPECT_TRUE(failures({{QStringLiteral("layout"), holding}}).isEmpty());
    QJsonObject broken = holding;
    broken.insert(QStringLiteral("sent"), true);
    // A nested failure is named by its dotted path, "layout.sent".
    EXPECT_EQ(failures({{QStringLiteral("layout"), broken}}),
              QStringList({"SELF-CHECK FAIL result.json layout.sent: expected false, got true"}));
    // In an empty nested object both inner keys are absent, and each gives its own failure.
    EXPECT_EQ(failures({{QStringLiteral("layout"), QJsonObject()}}).size(), 2);
    // A value that is not an object fails once at the outer key, and the inner table is not
    // applied.
    EXPECT_EQ(failures({{QStringLiteral("layout"), true}}),
              QStringList({"SELF-CHECK FAIL result.json layout: expected a record, got true"}));
    // The nested table follows the run's arguments.
    EXPECT_TRUE(SelfCheckExpectations::evaluate(QStringLiteral("result.json"),
                                                {{QStringLiteral("layout"), QJsonObject()}}, outer,
                                                {QStringLiteral("--quiet")})
                    .failures.isEmpty());
}
