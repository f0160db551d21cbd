#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

// What each key of a record must hold for the run to pass.
struct Expectation {
    // The table of a nested record, given the run's arguments.
    using Table = QList<Expectation> (*)(const QStringList &arguments);
    enum class Kind {
        isTrue, // the Boolean true
        isFalse, // the Boolean false
        emptyText, // the string "" (an error text that must be absent)
        record, // a nested record (its own keys are judged by its check)
        informational, // printed, never failed
        text, // exactly the string `text`
        absent, // no such key
        records, // a list of records, each judged by `nested` under "<key>[<index>]"
        data, // what a verdict was made of: neither judged nor printed
    };
    QString key;
    Kind kind = Kind::isTrue;
    // For a nested record: the table its own keys are judged by, given the
    // run's arguments (the check that wrote it owns the table; a phase that
    // runs only when its flag is given expects its keys only then); none
    // judges only that it is a record.
    Table nested = nullptr;
    // For Kind::text: the string expected.
    QString text;
};

// The verdicts of one record: a line per failed expectation and per
// informational key, and how many expectations were judged.
struct Verdicts {
    QStringList failures; // "SELF-CHECK FAIL <file> <key>: expected …, got …"
    QStringList informational; // "SELF-CHECK INFO <file> <key>: <value>"
    int checked = 0;
};

// The expectation table of the self-check records, judged when each record is written.
namespace SelfCheckExpectations {

// The table of a record file ("agent-result.json", ...); empty for a file without one.
QList<Expectation> forRecord(const QString &file);

// Judges `record` against `table`: a missing key, a value of another type or
// another value fails the key. `arguments` are the run's (for nested tables).
Verdicts evaluate(const QString &file, const QJsonObject &record, const QList<Expectation> &table,
                  const QStringList &arguments = {});
inline Verdicts evaluate(const QString &file, const QJsonObject &record, const QStringList &arguments = {})
{
    return evaluate(file, record, forRecord(file), arguments);
}

// "SELF-CHECK FAIL <subject>: expected <expected>, got <got>".
QString failureLine(const QString &subject, const QString &expected, const QString &got);
// A value as the failure line shows it: compact JSON, or "missing".
QString describe(const QJsonValue &value);

} // namespace SelfCheckExpectations

} // namespace ostrel
