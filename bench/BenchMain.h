#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QtGlobal>

namespace ostrel::bench {

// The main of a benchmark program: an application object of type `App`
// (offscreen unless QT_QPA_PLATFORM names a platform), then every registered
// benchmark; `beforeRun` runs once between the two (a figure taken apart).
template <class App, class BeforeRun>
int runBenchmarks(int argc, char **argv, BeforeRun beforeRun)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    beforeRun();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

template <class App>
int runBenchmarks(int argc, char **argv)
{
    return runBenchmarks<App>(argc, argv, [] {});
}

} // namespace ostrel::bench
