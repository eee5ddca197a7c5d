/*
 * Writes each frame record as one line for an outside reader, and costs a single flag check per
 * frame when tracing is off, because the environment is read once per process.
 */
#include "widgets/common/frame_trace.h"

#include <chrono>
#include <cstdio>

namespace tavrin::widgets {

bool framesTraced()
{
    static const bool traced = qEnvironmentVariableIsSet("TAVRIN_FRAME_TIMES");
    return traced;
}

void traceFrame(const char* what, const QString& shows)
{
    if (!framesTraced())
        return;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    QString line = shows;
    // A line break inside the shown text would split the record in two.
    line.replace(u'\n', u' ');
    std::fprintf(stderr, "%s %lld %s\n", what, static_cast<long long>(micros), line.toUtf8().constData());
}

} // namespace tavrin::widgets
