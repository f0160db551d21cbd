/*
 * Drives one self-check run. Checks hand their records to writeRecord, which judges them against
 * an expectation table, prints the verdicts and then writes the file. Snapshots are encoded,
 * written and read back before they count. Failures, checks, unwritten artefacts and pending
 * explanations collect in the members, and finish turns them into the last checks, a summary line
 * and a quit request. An optional watchdog on its own thread is told each step, and Bound moves
 * its deadline for nested phases.
 */
#include "app/selfcheck/SelfCheckRun.h"

#include "app/model/appmodel/AppModel.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckRecord.h"
#include "app/shell/application/AppDelegate.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace ostrel {

SelfCheckRun::SelfCheckRun(AppDelegate &shell, QString directory, QStringList arguments, SelfCheckCounters counters)
    : m_shell(shell), m_directory(std::move(directory)), m_arguments(std::move(arguments)),
      m_counters(std::move(counters))
{
    // Each line is flushed at once, so nothing stays buffered if the process ends abruptly.
    print = [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    };
}

SelfCheckRun::~SelfCheckRun() = default;

// Expects the shell to have a model; writeRecord, by contrast, checks for one.
AppModel &SelfCheckRun::model() const { return *m_shell.model(); }

QString SelfCheckRun::path(const QString &name) const { return m_directory + QLatin1Char('/') + name; }

void SelfCheckRun::startWatchdog(std::chrono::milliseconds limit)
{
    m_watchdog = std::make_unique<SelfCheckWatchdog>(limit);
}

SelfCheckRun::Bound::Bound(SelfCheckRun &run, std::chrono::milliseconds limit)
    : m_watchdog(run.m_watchdog.get()), m_limit(limit), m_start(std::chrono::steady_clock::now())
{
    // The watchdog now fires at start + limit + margin, and the run's deadline is saved. Example:
    // a 20 s phase with the 15 s margin allows 35 s, and a timeout line would say 35 s.
    if (m_watchdog)
        m_outer = m_watchdog->setDeadline({m_start + m_limit + boundMargin, m_limit + boundMargin});
}

SelfCheckRun::Bound::~Bound()
{
    if (!m_watchdog)
        return;
    const auto spent = std::chrono::steady_clock::now() - m_start;
    // The saved deadline moves later by the time the phase took, so the run keeps what it had
    // left. Example: 40 s left when a 12 s phase starts leaves 40 s after it.
    m_watchdog->setDeadline({m_outer.at + spent, m_outer.limit});
}

// Judged against the phase's own limit without the margin, so the phase's waits give up before the
// watchdog fires.
bool SelfCheckRun::Bound::expired() const { return std::chrono::steady_clock::now() - m_start >= m_limit; }

QString SelfCheckRun::Bound::text() const
{
    // Whole seconds, truncated: 1500 ms reads "1 s".
    return QStringLiteral("%1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count());
}

void SelfCheckRun::step(const QString &check, const QString &step)
{
    if (m_watchdog)
        m_watchdog->setStep(check, step);
}

void SelfCheckRun::wait(int ms)
{
    // A nested event loop, so posted tasks and timers of the application run during the wait
    // before it returns.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QJsonObject SelfCheckRun::timed(const QString &check, const std::function<QJsonObject(SelfCheckRun &)> &verify)
{
    const QString key = QStringLiteral("check");
    DiagnosticLog::record(QStringLiteral("selfcheck.check.begin"), {{key, check}});
    QElapsedTimer clock;
    clock.start();
    // Only the check itself is timed; 1234 ms is logged as "1.23".
    const QJsonObject record = verify(*this);
    DiagnosticLog::record(
        QStringLiteral("selfcheck.check.end"),
        {{key, check}, {QStringLiteral("seconds"), QString::number(clock.elapsed() / 1000.0, 'f', 2)}});
    return record;
}

bool SelfCheckRun::createDirectory() const { return QDir().mkpath(m_directory); }

QString SelfCheckRun::directoryProblem() const
{
    QFileInfo entry(QDir::cleanPath(QDir(m_directory).absolutePath()));
    // Climbs to the nearest entry that exists (or is a dangling link, or is the root). Example:
    // for "/tmp/a/b" with only "/tmp" present, "/tmp" is judged.
    while (!entry.exists() && !entry.isSymLink() && !entry.isRoot())
        entry.setFile(entry.absolutePath());
    if (!entry.isDir())
        return QStringLiteral("%1 is not a folder").arg(entry.absoluteFilePath());
    if (!entry.isWritable())
        return QStringLiteral("%1 cannot be written").arg(entry.absoluteFilePath());
    // The nearest entry is a writable folder, so no more precise cause is known.
    return QStringLiteral("cannot be created");
}

bool SelfCheckRun::writeRecord(const QString &file, const QJsonObject &record)
{
    return writeRecord(file, record, SelfCheckExpectations::forRecord(file));
}

bool SelfCheckRun::writeRecord(const QString &file, const QJsonObject &record, const QList<Expectation> &table)
{
    const Verdicts verdicts = SelfCheckExpectations::evaluate(file, record, table, m_arguments);
    // Informational lines come first, then failures, then pending explanations, so each reason is
    // printed beside the verdicts it explains.
    for (const QString &line : verdicts.informational)
        say(line);
    for (const QString &line : verdicts.failures)
        say(line);
    // A store that cannot write fails verdicts of its own: its reason beside them.
    if (const AppModel *model = m_shell.model(); model && model->storageError() && !m_explained.contains(storeSubject))
        explain(storeSubject, *model->storageError());
    sayExplanations();
    // Verdicts count even when the write below fails; only a written file is named in the
    // summary's record list.
    m_failures.append(verdicts.failures);
    m_checked += verdicts.checked;
    if (const Result<void> written = SelfCheckRecord::write(path(file), record); !written) {
        artifactFailure(file, written.error().message, false);
        return false;
    }
    m_records.append(file);
    return true;
}

SelfCheckRun::Snapshot SelfCheckRun::snapshot(const QString &name, QWidget *window, bool failureLine)
{
    if (!window || !window->isVisible())
        return Snapshot::noWindow;
    // The top-level window is grabbed, laid out first, and pending layout requests are handled so
    // the grab shows the final geometry.
    window = window->window();
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage image = window->grab().toImage();
    // A window that shows nothing (never painted) leaves no file either.
    if (!SelfCheckElements::informative(image, {}))
        return Snapshot::noWindow;
    return picture(name, image, failureLine);
}

SelfCheckRun::Snapshot SelfCheckRun::writePicture(const QString &name, const QImage &image)
{
    // A null image writes nothing and fails nothing.
    if (image.isNull())
        return Snapshot::noWindow;
    return picture(name, image, false);
}

namespace {

// Each written picture's SHA-256 digest is kept, so pictureProblem can tell a file that changed
// after it was written.
QByteArray digest(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The picture `bytes` hold, decoded whole; a null image with `error` set when they do not.
QImage decoded(const QByteArray &bytes, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull())
        *error = QStringLiteral("does not read back as a picture (%1)").arg(reader.errorString());
    return image;
}

// Writes `bytes` to `path` and reads them back; the cause when they are not all there.
QString writeAndReadBack(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    // A short write or failed flush keeps the file's cause. The read-back compares sizes first to
    // report a byte count, then the bytes.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        return why;
    }
    file.close();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read back: ") + file.errorString();
    const QByteArray back = file.readAll();
    if (back.size() != bytes.size())
        return QStringLiteral("reads back %1 of %2 bytes").arg(back.size()).arg(bytes.size());
    if (back != bytes)
        return QStringLiteral("reads back other bytes than were written");
    return QString();
}

} // namespace

SelfCheckRun::Snapshot SelfCheckRun::picture(const QString &name, const QImage &image, bool failureLine)
{
    const QString file = name + QStringLiteral(".png");
    // The old digest goes first, so a failed rewrite leaves the name unrecorded, and a required
    // snapshot then fails as "missing".
    m_pictures.remove(file);
    QByteArray png;
    QString why;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            why = QStringLiteral("cannot be encoded as PNG");
    }
    if (why.isEmpty())
        why = writeAndReadBack(path(file), png);
    if (why.isEmpty()) {
        // The file holds the picture: the same size and the same pixels.
        const QImage back = decoded(png, &why);
        if (why.isEmpty() && back.size() != image.size())
            why = QStringLiteral("reads back as %1×%2 instead of %3×%4")
                      .arg(back.width())
                      .arg(back.height())
                      .arg(image.width())
                      .arg(image.height());
        else if (why.isEmpty()
                 && back.convertToFormat(QImage::Format_ARGB32) != image.convertToFormat(QImage::Format_ARGB32))
            why = QStringLiteral("reads back with other pixels");
    }
    if (!why.isEmpty()) {
        QFile::remove(path(file)); // what was left of it is no picture of this run
        artifactFailure(file, why, failureLine);
        return Snapshot::writeFailed;
    }
    m_pictures.insert(file, digest(png));
    return Snapshot::written;
}

QString SelfCheckRun::pictureProblem(const QString &file) const
{
    // Checked in order: written by this run, readable, unchanged since written, and still
    // decodable.
    const auto written = m_pictures.constFind(file);
    if (written == m_pictures.cend())
        return QStringLiteral("missing");
    QFile input(path(file));
    if (!input.open(QIODevice::ReadOnly))
        return QStringLiteral("missing (%1)").arg(input.errorString());
    const QByteArray bytes = input.readAll();
    if (digest(bytes) != *written)
        return QStringLiteral("changed since it was written");
    QString why;
    // Only the decoder's error text is used; the image is dropped.
    decoded(bytes, &why);
    return why;
}

void SelfCheckRun::staleFiles(const QList<std::pair<QString, QString>> &files)
{
    // Each stale file adds one check and one failure.
    for (const auto &[name, why] : files)
        fail(name, QStringLiteral("removed before the run"), QStringLiteral("left from an earlier run: ") + why);
}

void SelfCheckRun::inform(const QString &subject, const QString &text)
{
    say(QStringLiteral("SELF-CHECK INFO %1: %2").arg(subject, text));
}

void SelfCheckRun::explain(const QString &subject, const QString &text)
{
    const QString line = QStringLiteral("SELF-CHECK INFO %1: %2").arg(subject, text);
    // The subject is marked even when the same line is already pending; a repeated line is printed
    // once.
    m_explained.insert(subject);
    if (!m_explanations.contains(line))
        m_explanations.append(line);
}

void SelfCheckRun::sayExplanations()
{
    for (const QString &line : std::as_const(m_explanations))
        say(line);
    // Cleared after printing, so each explanation appears beside one record only.
    m_explanations.clear();
}

void SelfCheckRun::fail(const QString &subject, const QString &expected, const QString &got)
{
    ++m_checked;
    const QString line = SelfCheckExpectations::failureLine(subject, expected, got);
    say(line);
    m_failures.append(line);
}

void SelfCheckRun::artifactFailure(const QString &what, const QString &why, bool line)
{
    // Counted only as unwritten, not as a failure or a check; exitStatus ranks it above failures.
    m_unwritten.append(what);
    DiagnosticLog::record(QStringLiteral("selfcheck.artifact.failure"),
                          {{QStringLiteral("what"), what}, {QStringLiteral("why"), why}});
    if (line) {
        print(artifactFailureLine);
        inform(what, why);
    } else
        say(QStringLiteral("SELF-CHECK FAIL %1: %2").arg(what, why));
}

void SelfCheckRun::finish(bool stayOpen)
{
    // A second call does nothing, so the summary is printed and the quit requested once.
    if (m_finished)
        return;
    m_finished = true;
    // Each required snapshot adds exactly one check, passed or failed.
    for (const QString &name : std::as_const(m_requiredSnapshots)) {
        const QString file = name + QStringLiteral(".png");
        if (const QString problem = pictureProblem(file); !problem.isEmpty())
            fail(file, QStringLiteral("written"), problem);
        else
            ++m_checked;
    }
    // Any paste keystroke at all fails the run.
    if (const int asked = pastes(); asked > 0)
        fail(QStringLiteral("paste keystrokes"), QStringLiteral("none"), QString::number(asked));
    else
        ++m_checked;
    sayExplanations();
    // Example: one record "agent-result.json" with 1 failure among 12 checks prints "SELF-CHECK
    // SUMMARY agent-result.json: 1 of 12 failed".
    QString summary = QStringLiteral("SELF-CHECK SUMMARY %1: %2 of %3 failed")
                          .arg(m_records.isEmpty() ? QStringLiteral("no record") : m_records.join(QStringLiteral(", ")))
                          .arg(m_failures.size())
                          .arg(m_checked);
    if (!m_unwritten.isEmpty())
        summary += QStringLiteral(", %1 not written (%2)")
                       .arg(m_unwritten.size())
                       .arg(m_unwritten.join(QStringLiteral(", ")));
    say(summary);
    DiagnosticLog::record(QStringLiteral("selfcheck.finished"),
                          {{QStringLiteral("failed"), QString::number(m_failures.size())},
                           {QStringLiteral("checked"), QString::number(m_checked)},
                           {QStringLiteral("status"), QString::number(exitStatus())}});
    if (m_watchdog)
        m_watchdog->stop();
    if (!stayOpen)
        m_shell.requestQuit();
}

int SelfCheckRun::exitStatus() const
{
    // Unwritten artefacts give 2 even when checks also failed; a run that never finished gives 1
    // with no failures.
    if (!m_unwritten.isEmpty())
        return 2;
    if (!m_failures.isEmpty() || !m_finished)
        return 1;
    return 0;
}

void SelfCheckRun::say(const QString &line) { print(line.toUtf8() + '\n'); }

} // namespace ostrel
