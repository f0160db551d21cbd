#include "app/selfcheck/SelfCheckExpectations.h"

#include "app/selfcheck/AIAndColorCheck.h"
#include "app/selfcheck/HistoryLayoutCheck.h"
#include "app/selfcheck/NavigationCheck.h"
#include "app/selfcheck/ScreenPipelineCheck.h"
#include "app/selfcheck/TemplateLayoutCheck.h"
#include "app/selfcheck/VisualPreviewsCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace ostrel::SelfCheckExpectations {

namespace {

using Kind = Expectation::Kind;

QList<Expectation> allTrue(std::initializer_list<const char *> keys)
{
    QList<Expectation> table;
    for (const char *key : keys)
        table.append({QString::fromLatin1(key), Kind::isTrue});
    return table;
}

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
    case Kind::absent: return value.isUndefined();
    case Kind::records: {
        if (!value.isArray())
            return false;
        const QJsonArray list = value.toArray();
        return std::all_of(list.begin(), list.end(), [](const QJsonValue &item) { return item.isObject(); });
    }
    }
    return false;
}

} // namespace

QList<Expectation> forRecord(const QString &file)
{
    static const QList<Expectation> agent
        = allTrue({"socketConnected", "historyDenied", "createdAndReadBack", "historyPreserved",
                   "openEditorBlocksMutation", "templateDeleted", "disabledRejectsRequest", "newCopyPreserved",
                   "clearPreventsResurrection", "commitExactlyOnce"});
    static const QList<Expectation> permissions = [] {
        QList<Expectation> table = allTrue({"blockedScreenRendered", "connectedScreenRendered",
                                            "realAuthenticationPreventedInTest", "storageFixtureAvailable"});
        // Whether this machine granted the permissions says nothing about the application.
        table.append({QStringLiteral("actualOSPermissionsGranted"), Kind::informational});
        return table;
    }();
    static const QList<Expectation> full = [] {
        QList<Expectation> table
            = allTrue({"clearPreservedTemplates", "clipboardKeysReserved", "colorCopiedAndSaved", "deduplicated",
                       "imageCopiedAndSaved", "manualSavedWhilePaused", "monitoringWorked", "pausedIgnored",
                       "privatePasteboardRoundTrip", "qrCopiedAndSaved", "recordingWithoutTour", "selfCopyIgnored",
                       "sidebarToggleStable", "standardPastePreserved"});
        table.append({QStringLiteral("generalClipboardTouched"), Kind::isFalse});
        table.append({QStringLiteral("storageError"), Kind::emptyText});
        table.append({AIAndColorCheck::recordKey, Kind::record, &AIAndColorCheck::expectations});
        table.append({TemplateLayoutCheck::recordKey, Kind::record, &TemplateLayoutCheck::expectations});
        table.append({ScreenPipelineCheck::recordKey, Kind::record, &ScreenPipelineCheck::expectations});
        table.append({VisualPreviewsCheck::recordKey, Kind::record, &VisualPreviewsCheck::expectations});
        for (const char *key : {"accessibilityGranted", "historyCount", "launched"})
            table.append({QString::fromLatin1(key), Kind::informational});
        return table;
    }();
    static const QList<Expectation> none;
    if (file == QLatin1String("agent-result.json"))
        return agent;
    if (file == QLatin1String("permissions-result.json"))
        return permissions;
    if (file == QLatin1String("result.json"))
        return full;
    if (file == HistoryLayoutCheck::recordFile)
        return HistoryLayoutCheck::expectations();
    if (file == NavigationCheck::recordFile)
        return NavigationCheck::expectations();
    if (file == VisualPreviewsCheck::recordFile)
        return VisualPreviewsCheck::expectations();
    return none;
}

QString describe(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("missing");
    // Wrapped in an array to serialise a single value compactly, then unwrapped.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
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
        if (expectation.kind == Kind::data)
            continue;
        if (expectation.kind == Kind::informational) {
            verdicts.informational.append(QStringLiteral("SELF-CHECK INFO %1: %2").arg(subject, describe(value)));
            continue;
        }
        ++verdicts.checked;
        if (!holds(expectation, value))
            verdicts.failures.append(failureLine(subject, expectedText(expectation), describe(value)));
        else if (expectation.kind == Kind::record && expectation.nested)
            judge(subject + QLatin1Char('.'), value.toObject(), expectation.nested(arguments), arguments, verdicts);
        else if (expectation.kind == Kind::records && expectation.nested) {
            const QJsonArray list = value.toArray();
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
    judge(file + QLatin1Char(' '), record, table, arguments, verdicts);
    return verdicts;
}

} // namespace ostrel::SelfCheckExpectations
