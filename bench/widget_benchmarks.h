#pragma once

#include "bench_support.h"

#include <QApplication>

namespace tavrin::bench {

// The body of a widget benchmark's main: an offscreen QApplication named as
// the app, then the benchmark runner.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    runBeforeAppEnds();
    return 0;
}

} // namespace tavrin::bench
