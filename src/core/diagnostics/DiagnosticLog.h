#pragma once

#include "core/common/Error.h"

#include <QLoggingCategory>
#include <QMap>
#include <QString>

namespace ostrel {

// The system-log category of the pipeline records (info level and above).
Q_DECLARE_LOGGING_CATEGORY(lcPipeline)

// The application's record of what happened on its main roads (vault opened,
// clipboard written, paste sent, capture failed...). Every record goes to the
// "com.lumenfold.Ostrel.pipeline" logging category and, as one JSON line, to
// "pipeline.jsonl" in directory():
//
//   {"details":{...},"stage":"vault.open.success","time":"2026-01-31T09:15:02Z"}
//
// Stage names are dotted lower-case words; detail values are strings. Callers
// never pass clip content or secrets. Safe to call from any thread; never fails
// towards the caller (a failed file write leaves the error line
// "diagnostic write failed" in the logging category).
//
// The file is written only as a plain file of the user's, in a folder of the
// user's that is not a link: the application folder and its "Diagnostics"
// folder (or the redirected folder itself). Anything else there fails the write.
class DiagnosticLog {
public:
    using Details = QMap<QString, QString>;

    // The log file is emptied before an append once it is larger than this.
    static constexpr qint64 sizeLimit = 1'000'000;
    static inline const QString fileName = QStringLiteral("pipeline.jsonl");

    static void record(const QString &stage, const Details &details = {});
    // Records `stage` with the details "domain" and "code" of the error, and
    // any further details given.
    static void failure(const QString &stage, const Error &error, const Details &more = {});

    // The folder of the log file: by default "Diagnostics" inside the
    // application folder; the self-check mode points it at its own directory.
    static QString directory();
    // An empty path restores the default folder.
    static void setDirectory(const QString &path);
    static QString filePath();

    // One JSON line (with its line feed) as record() writes it.
    static QByteArray line(const QString &stage, const Details &details);
    // The text the logging category shows for a details map: ["a": "b"], [:] when empty.
    static QString describe(const Details &details);

    DiagnosticLog() = delete;
};

} // namespace ostrel
