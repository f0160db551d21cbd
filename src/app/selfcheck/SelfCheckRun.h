#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"
#include "app/selfcheck/SelfCheckWatchdog.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class QWidget;

namespace ostrel {

class AppDelegate;
class AppModel;

// What the fakes of the self-check mode were asked to do, so a check can prove
// that nothing was pasted, sent or launched. The paste synthesizer is counted
// by the suite's own fake; the AI feature's refusing client and hand-off
// launcher report through `aiRequests` and `launches`.
struct SelfCheckCounters {
    std::function<int()> pastes;
    std::function<int()> aiRequests;
    std::function<int()> launches;

    static int read(const std::function<int()> &counter) { return counter ? counter() : 0; }
};

// One self-check run: the folder, the shell it drives, the verdicts of the
// records written so far and the exit status they make. Main thread.
//
// Exit status: 0 when every expectation held and every snapshot the mode
// must write exists; 1 when a verdict failed, a key was missing or had the
// wrong type, or a snapshot is missing; 2 when a record or artefact could not
// be written; 3 (the watchdog, at once) when the run stopped making progress.
class SelfCheckRun : public QObject {
    Q_OBJECT
public:
    // The failure line of the full run, written to standard error.
    static inline const QByteArray artifactFailureLine = QByteArrayLiteral("Smoke artifact failure\n");

    SelfCheckRun(AppDelegate &shell, QString directory, QStringList arguments, SelfCheckCounters counters = {});
    ~SelfCheckRun() override;

    AppDelegate &shell() const { return m_shell; }
    AppModel &model() const;
    const QString &directory() const { return m_directory; }
    const QStringList &arguments() const { return m_arguments; }
    bool hasArgument(const QString &flag) const { return m_arguments.contains(flag); }
    const SelfCheckCounters &counters() const { return m_counters; }
    QString path(const QString &name) const;

    // Starts the watchdog with this limit (a run without one never times out).
    void startWatchdog(std::chrono::milliseconds limit);

    // A phase with a bound of its own inside the run (a live page, a person's
    // selection): while it lives the watchdog allows the phase `limit` and a
    // margin to end by itself, and the run gets back, after it, the time it had
    // left before. The phase's own waits end once `expired()`, so a page that
    // never answers fails its phase instead of the run.
    class Bound {
    public:
        Bound(SelfCheckRun &run, std::chrono::milliseconds limit);
        ~Bound();
        Bound(const Bound &) = delete;
        Bound &operator=(const Bound &) = delete;
        bool expired() const;
        std::chrono::milliseconds limit() const { return m_limit; }
        // "<n> s" for the lines that say a phase ran out of time.
        QString text() const;

    private:
        SelfCheckWatchdog *m_watchdog;
        std::chrono::milliseconds m_limit;
        std::chrono::steady_clock::time_point m_start;
        SelfCheckWatchdog::Deadline m_outer{};
    };
    // What the watchdog allows a bounded phase beyond its bound.
    static constexpr std::chrono::seconds boundMargin{15};
    // Names the check and step that run now (for the watchdog's line).
    void step(const QString &check, const QString &step);

    // Runs one check, with "selfcheck.check.begin" and "selfcheck.check.end"
    // (and its seconds) in the diagnostic log, and returns its record.
    QJsonObject timed(const QString &check, const std::function<QJsonObject(SelfCheckRun &)> &verify);

    // Waits `ms` milliseconds while the event loop keeps serving windows,
    // timers and the agent server's hand-offs.
    static void wait(int ms);

    // Creates the folder with its intermediate folders.
    bool createDirectory() const;
    // Why the folder cannot be created: the nearest existing entry on its
    // path is no folder, or cannot be written.
    QString directoryProblem() const;

    // Writes a record file and judges it with its expectation table; a failed
    // write counts as an artefact failure (exit status 2). True when written.
    bool writeRecord(const QString &file, const QJsonObject &record);
    // The same with a table of its own (for the tests of the evaluator).
    bool writeRecord(const QString &file, const QJsonObject &record, const QList<Expectation> &table);

    // Writes an image of a shown top-level window (laid out first) as
    // "<name>.png": what Qt paints of it, without the window manager's title
    // bar. Nothing is written without a shown window or for an empty or
    // uniform image (`noWindow`).
    //
    // A picture counts as written only when the file reads back whole as that
    // picture (the same size and pixels). One that does not is removed and
    // counted as not written, with its cause: a "SELF-CHECK FAIL <file>: <why>"
    // line, or with `failureLine` the failure line and the cause as a
    // "SELF-CHECK INFO" line (the full run's own snapshots).
    enum class Snapshot { written, noWindow, writeFailed };
    Snapshot snapshot(const QString &name, QWidget *window, bool failureLine = false);
    // The same for an image the check has (nothing for a null image).
    Snapshot writePicture(const QString &name, const QImage &image);
    // A snapshot the mode must leave: at the end, one this run did not write,
    // or whose file no longer reads back as what it wrote, fails the run.
    void requireSnapshot(const QString &name) { m_requiredSnapshots.append(name); }
    // Files of the mode that a rerun could not remove before it began (each
    // with its cause): each fails the run, named.
    void staleFiles(const QList<std::pair<QString, QString>> &files);

    // A line that tells more about a verdict: "SELF-CHECK INFO <subject>: <text>".
    void inform(const QString &subject, const QString &text);
    // The same line, printed beside the verdicts of the next record written
    // (or at the end of a run that writes none): why its failures failed.
    // A store error is explained so by itself, under `storeSubject`, unless
    // something explained the store before.
    void explain(const QString &subject, const QString &text);
    static inline const QString storeSubject = QStringLiteral("store");

    // How many paste keystrokes something asked the paste stand-in for. No
    // check expects one: the run judges the count once, at its end.
    int pastes() const { return SelfCheckCounters::read(m_counters.pastes); }

    // One failed expectation outside a record's table (printed and counted).
    void fail(const QString &subject, const QString &expected, const QString &got);

    // An artefact could not be written: names it in the summary (exit status
    // 2) and the log, and writes the failure line "Smoke artifact failure"
    // followed by its cause as "SELF-CHECK INFO <what>: <why>" with `line`,
    // else "SELF-CHECK FAIL <what>: <why>".
    void artifactFailure(const QString &what, const QString &why, bool line);

    // Ends the run: checks the required snapshots and the paste count, prints
    // the summary line,
    // stops the watchdog and, unless `stayOpen`, quits through the shell's one
    // guarded quit path.
    void finish(bool stayOpen);
    bool finished() const { return m_finished; }

    int exitStatus() const;
    const QStringList &failures() const { return m_failures; }
    int checked() const { return m_checked; }

    // Where the lines go (standard error unless replaced, e.g. by tests).
    std::function<void(const QByteArray &)> print;

private:
    void say(const QString &line);
    void sayExplanations();
    Snapshot picture(const QString &name, const QImage &image, bool failureLine);
    // Why a required picture is not what this run wrote; empty when it is.
    QString pictureProblem(const QString &file) const;

    AppDelegate &m_shell;
    QString m_directory;
    QStringList m_arguments;
    SelfCheckCounters m_counters;
    std::unique_ptr<SelfCheckWatchdog> m_watchdog;
    QStringList m_requiredSnapshots;
    QStringList m_records;
    QStringList m_failures;
    QStringList m_explanations;
    QSet<QString> m_explained;
    QStringList m_unwritten;
    // The pictures this run wrote: file name and a digest of its bytes.
    QHash<QString, QByteArray> m_pictures;
    int m_checked = 0;
    bool m_finished = false;
};

} // namespace ostrel
