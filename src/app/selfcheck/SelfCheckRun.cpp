#include "app/selfcheck/SelfCheckRun.h"

#include "app/model/appmodel/AppModel.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckRecord.h"
#include "app/shell/application/AppDelegate.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace ostrel {

SelfCheckRun::SelfCheckRun(AppDelegate &shell, QString directory, QStringList arguments, SelfCheckCounters counters)
    : m_shell(shell), m_directory(std::move(directory)), m_arguments(std::move(arguments)),
      m_counters(std::move(counters))
{
    print = [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    };
}

SelfCheckRun::~SelfCheckRun() = default;

AppModel &SelfCheckRun::model() const { return *m_shell.model(); }

QString SelfCheckRun::path(const QString &name) const { return m_directory + QLatin1Char('/') + name; }

void SelfCheckRun::startWatchdog(std::chrono::milliseconds limit)
{
    m_watchdog = std::make_unique<SelfCheckWatchdog>(limit);
}

SelfCheckRun::Bound::Bound(SelfCheckRun &run, std::chrono::milliseconds limit)
    : m_watchdog(run.m_watchdog.get()), m_limit(limit), m_start(std::chrono::steady_clock::now())
{
    if (m_watchdog)
        m_outer = m_watchdog->setDeadline({m_start + m_limit + boundMargin, m_limit + boundMargin});
}

SelfCheckRun::Bound::~Bound()
{
    if (!m_watchdog)
        return;
    const auto spent = std::chrono::steady_clock::now() - m_start;
    m_watchdog->setDeadline({m_outer.at + spent, m_outer.limit});
}

bool SelfCheckRun::Bound::expired() const { return std::chrono::steady_clock::now() - m_start >= m_limit; }

QString SelfCheckRun::Bound::text() const
{
    return QStringLiteral("%1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count());
}

void SelfCheckRun::step(const QString &check, const QString &step)
{
    if (m_watchdog)
        m_watchdog->setStep(check, step);
}

void SelfCheckRun::wait(int ms)
{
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
    const QJsonObject record = verify(*this);
    DiagnosticLog::record(
        QStringLiteral("selfcheck.check.end"),
        {{key, check}, {QStringLiteral("seconds"), QString::number(clock.elapsed() / 1000.0, 'f', 2)}});
    return record;
}

bool SelfCheckRun::createDirectory() const { return QDir().mkpath(m_directory); }

bool SelfCheckRun::writeRecord(const QString &file, const QJsonObject &record)
{
    return writeRecord(file, record, SelfCheckExpectations::forRecord(file));
}

bool SelfCheckRun::writeRecord(const QString &file, const QJsonObject &record, const QList<Expectation> &table)
{
    const Verdicts verdicts = SelfCheckExpectations::evaluate(file, record, table, m_arguments);
    for (const QString &line : verdicts.informational)
        say(line);
    for (const QString &line : verdicts.failures)
        say(line);
    sayExplanations();
    m_failures.append(verdicts.failures);
    m_checked += verdicts.checked;
    if (const Result<void> written = SelfCheckRecord::write(path(file), record); !written) {
        artifactFailure(file, written.error().message, false);
        return false;
    }
    m_records.append(file);
    return true;
}

SelfCheckRun::Snapshot SelfCheckRun::snapshot(const QString &name, QWidget *window)
{
    if (!window || !window->isVisible())
        return Snapshot::noWindow;
    window = window->window();
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap image = window->grab();
    // A window that shows nothing (never painted) leaves no file either.
    if (!SelfCheckElements::informative(image.toImage(), {}))
        return Snapshot::noWindow;
    QFile file(path(name + QStringLiteral(".png")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !image.save(&file, "PNG") || !file.flush())
        return Snapshot::writeFailed;
    return Snapshot::written;
}

void SelfCheckRun::inform(const QString &subject, const QString &text)
{
    say(QStringLiteral("SELF-CHECK INFO %1: %2").arg(subject, text));
}

void SelfCheckRun::explain(const QString &subject, const QString &text)
{
    const QString line = QStringLiteral("SELF-CHECK INFO %1: %2").arg(subject, text);
    if (!m_explanations.contains(line))
        m_explanations.append(line);
}

void SelfCheckRun::sayExplanations()
{
    for (const QString &line : std::as_const(m_explanations))
        say(line);
    m_explanations.clear();
}

int SelfCheckRun::pastes()
{
    m_pastesJudged = true;
    return SelfCheckCounters::read(m_counters.pastes);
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
    m_unwritten.append(what);
    DiagnosticLog::record(QStringLiteral("selfcheck.artifact.failure"),
                          {{QStringLiteral("what"), what}, {QStringLiteral("why"), why}});
    if (line)
        print(artifactFailureLine);
    else
        say(QStringLiteral("SELF-CHECK FAIL %1: %2").arg(what, why));
}

void SelfCheckRun::finish(bool stayOpen)
{
    if (m_finished)
        return;
    m_finished = true;
    for (const QString &name : std::as_const(m_requiredSnapshots)) {
        const QFileInfo png(path(name + QStringLiteral(".png")));
        if (!png.isFile() || png.size() == 0)
            fail(name + QStringLiteral(".png"), QStringLiteral("written"), QStringLiteral("missing"));
        else
            ++m_checked;
    }
    if (!m_pastesJudged) {
        if (const int asked = pastes(); asked > 0)
            fail(QStringLiteral("paste keystrokes"), QStringLiteral("none"), QString::number(asked));
        else
            ++m_checked;
    }
    sayExplanations();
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
    if (!m_unwritten.isEmpty())
        return 2;
    if (!m_failures.isEmpty() || !m_finished)
        return 1;
    return 0;
}

void SelfCheckRun::say(const QString &line) { print(line.toUtf8() + '\n'); }

} // namespace ostrel
