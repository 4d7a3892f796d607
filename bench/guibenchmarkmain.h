// main() of the benchmarks that need a QApplication (items, scenes, views), offscreen
// unless the caller chose a platform.
#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

inline int runBenchmarksInGuiApplication(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
