/*
 * Loads the benchmark history and search queries from the folder named by OSTREL_STANDARD_HISTORY,
 * and reads this process's resident memory from /proc. standardHistory reads the items subfolder
 * into a function-local static list and returns that same list on later calls. standardQueries
 * reads meta.json again on each call and falls back to two built-in queries.
 */
#include "BenchHistory.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace ostrel::bench {

namespace {
QString historyDir() { return qEnvironmentVariable("OSTREL_STANDARD_HISTORY"); }
} // namespace

const QList<Clip> &standardHistory()
{
    static QList<Clip> cached;
    // Only a non-empty cache is reused; an empty one (no folder, or no readable items) is scanned
    // again on the next call.
    if (!cached.isEmpty())
        return cached;
    const QDir dir(historyDir() + QStringLiteral("/items"));
    if (historyDir().isEmpty() || !dir.exists()) {
        std::fprintf(stderr, "OSTREL_STANDARD_HISTORY does not name the standard history folder\n");
        return cached;
    }
    // Sorting by name fixes the clip order; files that fail to open are skipped.
    QStringList files = dir.entryList({QStringLiteral("*.txt"), QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (name.endsWith(QLatin1String(".txt"))) {
            cached.append(Clip::fromText(QString::fromUtf8(bytes), QStringLiteral("bench")));
        } else {
            cached.append(Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, bytes, 0}},
                                     QStringLiteral("bench")));
        }
    }
    return cached;
}

QStringList standardQueries()
{
    QFile meta(QDir(historyDir()).filePath(QStringLiteral("meta.json")));
    QStringList queries;
    if (meta.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(meta.readAll()).object();
        // Only non-empty q_en and q_ja values are kept, in that order; a missing or malformed
        // meta.json leaves the list empty.
        for (const char *key : {"q_en", "q_ja"}) {
            const QString query = object.value(QLatin1String(key)).toString();
            if (!query.isEmpty())
                queries.append(query);
        }
    }
    if (queries.isEmpty())
        queries = {QStringLiteral("amber falcon"), QStringLiteral("東京 天気")};
    return queries;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace ostrel::bench
