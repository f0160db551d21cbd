// The script that runs the self-check for a person (tools/selfcheck/run) runs
// every mode the launcher knows, and the full run.
#include "app/selfcheck/SelfCheckLauncher.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace ostrel;

// Reads the script from the source tree and compares the flags its mode loop passes with the
// launcher's narrow modes. A mode added to only one of the two makes this test fail.
TEST(SelfCheckTool, RunsEveryNarrowModeAndTheFullRun)
{
    QFile script(QStringLiteral(OSTREL_SOURCE_DIR "/tools/selfcheck/run"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());

    // Matches the line "for mode in <lowercase words>; do" followed by run "$mode"
    // "--$mode-smoke-only"; group 1 holds the space-separated mode names.
    static const QRegularExpression loop(
        QStringLiteral(R"(\nfor mode in ([a-z ]+); do\n\s*run "\$mode" "--\$mode-smoke-only")"));
    const QRegularExpressionMatch match = loop.match(text);
    ASSERT_TRUE(match.hasMatch()) << "the loop over the modes changed: update this test";
    QSet<QString> run;
    for (const QString &mode : match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        run.insert(QStringLiteral("--%1-smoke-only").arg(mode));
    QSet<QString> known;
    for (const SelfCheckLauncher::ModeInfo &mode : SelfCheckLauncher::narrowModes())
        known.insert(mode.flag);
    // Comparing sets ignores order and duplicates; only membership counts.
    EXPECT_EQ(run, known);
    EXPECT_TRUE(text.contains(QStringLiteral("\nrun full --screen-test\n"))) << "the full run";
}
