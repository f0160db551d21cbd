/*
 * Judges a JSON record against a table of expectations and builds the failure and info lines the
 * self-check prints. forRecord picks the table by record file name, and evaluate starts a
 * recursive judge that walks the table in order. holds decides each key, while expectedText and
 * describe render the two sides of a failed key. Nested records and lists of records are judged by
 * the tables their expectations point to, under subjects that extend the parent's.
 */
#include "app/selfcheck/SelfCheckExpectations.h"

#include "app/selfcheck/AgentCheck.h"
#include "app/selfcheck/FullRun.h"
#include "app/selfcheck/HistoryLayoutCheck.h"
#include "app/selfcheck/NavigationCheck.h"
#include "app/selfcheck/PermissionCheck.h"
#include "app/selfcheck/VisualPreviewsCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace ostrel::SelfCheckExpectations {

namespace {

using Kind = Expectation::Kind;

// The expected side of a failure line; kinds that never fail give no text. A text expectation of
// ok shows as "ok" in quotes, because it goes through describe as a JSON string.
QString expectedText(const Expectation &expectation)
{
    switch (expectation.kind) {
    case Kind::isTrue: return QStringLiteral("true");
    case Kind::isFalse: return QStringLiteral("false");
    case Kind::emptyText: return QStringLiteral("\"\"");
    case Kind::record: return QStringLiteral("a record");
    case Kind::informational: return QString();
    case Kind::text: return describe(expectation.text);
    case Kind::absent: return QStringLiteral("missing");
    case Kind::records: return QStringLiteral("a list of records");
    case Kind::data: return QString();
    }
    return QString();
}

bool holds(const Expectation &expectation, const QJsonValue &value)
{
    switch (expectation.kind) {
    case Kind::isTrue: return value.isBool() && value.toBool();
    case Kind::isFalse: return value.isBool() && !value.toBool();
    case Kind::emptyText: return value.isString() && value.toString().isEmpty();
    case Kind::record: return value.isObject();
    case Kind::informational:
    case Kind::data: return true;
    case Kind::text: return value.isString() && value.toString() == expectation.text;
    // A key not present in the record reads as undefined from QJsonObject::value, which is exactly
    // what absent requires.
    case Kind::absent: return value.isUndefined();
    case Kind::records: {
        if (!value.isArray())
            return false;
        const QJsonArray list = value.toArray();
        // An empty list holds, since all_of over no items is true.
        return std::all_of(list.begin(), list.end(), [](const QJsonValue &item) { return item.isObject(); });
    }
    }
    return false;
}

} // namespace

QList<Expectation> forRecord(const QString &file)
{
    if (file == AgentCheck::recordFile)
        return AgentCheck::expectations();
    if (file == PermissionCheck::recordFile)
        return PermissionCheck::expectations();
    if (file == FullRun::recordFile)
        return FullRun::expectations();
    if (file == HistoryLayoutCheck::recordFile)
        return HistoryLayoutCheck::expectations();
    if (file == NavigationCheck::recordFile)
        return NavigationCheck::expectations();
    if (file == VisualPreviewsCheck::recordFile)
        return VisualPreviewsCheck::expectations();
    // An unknown file gives an empty table, so evaluate then checks nothing and reports no
    // failures.
    return {};
}

QString describe(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("missing");
    // Wrapped in an array to serialise a single value compactly, then unwrapped.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For true the compact JSON is [true], and mid(1, size - 2) drops the two brackets to leave
    // true; a string "a" keeps its quotes.
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString failureLine(const QString &subject, const QString &expected, const QString &got)
{
    return QStringLiteral("SELF-CHECK FAIL %1: expected %2, got %3").arg(subject, expected, got);
}

namespace {

// The verdicts of `record` into `verdicts`; a nested record's keys are named
// "<file> <key>.<nested key>".
void judge(const QString &prefix, const QJsonObject &record, const QList<Expectation> &table,
           const QStringList &arguments, Verdicts &verdicts)
{
    for (const Expectation &expectation : table) {
        const QJsonValue value = record.value(expectation.key);
        const QString subject = prefix + expectation.key;
        // Data keys are skipped before the count, and informational keys below also stay out of
        // checked, so checked counts only keys that can fail.
        if (expectation.kind == Kind::data)
            continue;
        if (expectation.kind == Kind::informational) {
            verdicts.informational.append(QStringLiteral("SELF-CHECK INFO %1: %2").arg(subject, describe(value)));
            continue;
        }
        ++verdicts.checked;
        // Only a value that passed its own kind is descended into; a failed nested record adds
        // just its own line, not one per nested key.
        if (!holds(expectation, value))
            verdicts.failures.append(failureLine(subject, expectedText(expectation), describe(value)));
        else if (expectation.kind == Kind::record && expectation.nested)
            judge(subject + QLatin1Char('.'), value.toObject(), expectation.nested(arguments), arguments, verdicts);
        else if (expectation.kind == Kind::records && expectation.nested) {
            const QJsonArray list = value.toArray();
            // Each element gets its own subject: key x of the first element of list items in
            // agent-result.json becomes "agent-result.json items[0].x", and the nested table is
            // asked for again for every element.
            for (qsizetype index = 0; index < list.size(); ++index)
                judge(QStringLiteral("%1[%2].").arg(subject).arg(index), list.at(index).toObject(),
                      expectation.nested(arguments), arguments, verdicts);
        }
    }
}

} // namespace

Verdicts evaluate(const QString &file, const QJsonObject &record, const QList<Expectation> &table,
                  const QStringList &arguments)
{
    Verdicts verdicts;
    // The trailing space separates the file from the first key, giving subjects like
    // "agent-result.json ok".
    judge(file + QLatin1Char(' '), record, table, arguments, verdicts);
    return verdicts;
}

} // namespace ostrel::SelfCheckExpectations
