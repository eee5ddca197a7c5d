#pragma once

#include "bench_support.h"

#include <QApplication>

namespace tavrin::bench {

// The body of a widget benchmark's main: an offscreen QApplication named as
// the app, then the benchmark runner.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    return runBenchmarks<QApplication>(argc, argv);
}

} // namespace tavrin::bench
