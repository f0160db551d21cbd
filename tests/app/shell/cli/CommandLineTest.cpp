// The executable's own command line: usage and version need no display, and a
// start without a display says why in one line.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    // -1 is left when the process did not start or had to be killed after the timeout.
    int exitCode = -1; // -2: the process crashed (an abort)
    QByteArray out;
    QByteArray err;
};

// Runs the executable in a private home with the display settings given
// (an empty value removes the variable).
Outcome runOstrel(const QStringList &arguments, const QString &display, const QString &platform)
{
    // A fresh home per run, removed when the function returns.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG folders all point at the temporary home, so the program reads and writes
    // nothing of the real user's.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), home.path());
    // Clear every display setting first; only non-empty arguments are put back.
    env.remove("WAYLAND_DISPLAY");
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    if (!platform.isEmpty())
        env.insert("QT_QPA_PLATFORM", platform);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OSTREL_EXECUTABLE), arguments);
    if (!process.waitForStarted(10000))
        return {};
    // Standard input is closed at once, so the program cannot wait on it.
    process.closeWriteChannel();
    // After 30 seconds the process is killed and an empty Outcome with exit code -1 is returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    Outcome run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The command-line options the README names (`--x` or `ostrel --x` in code spans).
QSet<QString> readmeOptions()
{
    QFile readme(QStringLiteral(OSTREL_SOURCE_DIR "/README.md"));
    // An unreadable README yields an empty set, which the assertion in the test reports as "README
    // not read".
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    QSet<QString> options;
    // Matches a backtick, an optional "ostrel ", then "--" and at least two lowercase letters or
    // hyphens. For example, "`ostrel --agent-request`" captures "--agent-request", while "`--x`"
    // is too short to match.
    static const QRegularExpression option(QStringLiteral("`(?:ostrel )?(--[a-z][a-z-]+)"));
    for (auto it = option.globalMatch(text); it.hasNext();)
        options.insert(it.next().captured(1));
    return options;
}

} // namespace

TEST(CommandLine, UsageAndVersionNeedNoDisplay)
{
    const QSet<QString> options = readmeOptions();
    // Both options must be found, which proves the README was actually read and parsed.
    ASSERT_TRUE(options.contains("--agent-request") && options.contains("--smoke-test")) << "README not read";
    for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        // Each help spelling is tried with no platform and with xcb, so help never needs a
        // display.
        for (const QString &platform : {QString(), QStringLiteral("xcb")}) {
            const Outcome run = runOstrel({help}, QString(), platform);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith("Usage: ostrel")) << run.out.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
            for (const QString &name : options)
                EXPECT_TRUE(run.out.contains(name.toUtf8())) << "the usage does not name " << name.toStdString();
        }
    }
    // A start that opens a window says what it does when a copy already runs
    // (that copy only brings up its menu).
    const QString usage = QString::fromUtf8(runOstrel({QStringLiteral("--help")}, QString(), QString()).out);
    for (const QString &option : {QStringLiteral("--settings"), QStringLiteral("--permissions")}) {
        const qsizetype start = usage.indexOf(QStringLiteral("  ") + option + QLatin1Char(' '));
        ASSERT_GE(start, 0) << option.toStdString();
        // The entry ends at the next line starting with "  --". If there is none, the negative
        // length makes mid take the rest of the text.
        const qsizetype end = usage.indexOf(QRegularExpression(QStringLiteral("\n  --")), start + 1);
        // simplified() joins wrapped lines, so the phrase matches across line breaks.
        const QString entry = usage.mid(start, end - start).simplified();
        EXPECT_TRUE(entry.contains(QStringLiteral("when a copy already runs, only its menu comes up")))
            << entry.toStdString();
    }
    const Outcome version = runOstrel({QStringLiteral("--version")}, QString(), QString());
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // The version line must match exactly, including the single trailing newline.
    EXPECT_EQ(version.out, QByteArray("Ostrel " OSTREL_VERSION "\n"));
}

TEST(CommandLine, AStartWithoutADisplaySaysSoInOneLine)
{
    struct Case {
        const char *display;
        const char *platform;
        QByteArray says;
    };
    // No display at all, with or without a platform, gives "none is set". A display that is set
    // but cannot be opened is named in the message.
    const Case cases[] = {
        {"", "", "none is set"},
        {"", "xcb", "none is set"},
        {":987", "", "cannot open the X11 display :987"},
    };
    for (const Case &c : cases) {
        // Both a plain start and a start with a window option must fail the same way.
        for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("--settings")}}) {
            const Outcome run = runOstrel(arguments, QString::fromLatin1(c.display), QString::fromLatin1(c.platform));
            EXPECT_EQ(run.exitCode, 1) << c.display << " " << c.platform << "\n" << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
            // Exactly one newline means the reason is given in a single line.
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
    }
}
