#pragma once

// What the screen probes of bench/screens read: under TAVRIN_FRAME_TIMES a
// painted frame of a figure writes one line to the error output,
// "<what> <steady clock µs> <what the frame shows>".

#include <QString>

namespace tavrin::widgets {

bool framesTraced();
void traceFrame(const char* what, const QString& shows);

} // namespace tavrin::widgets
