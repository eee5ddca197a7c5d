#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace tavrin {

// The app's one diagnostic channel: a line "Tavrin: <what> — <error>" on the
// debug output. There is no log file and there are no levels.
void debugLine(const QString& what, const QString& error);
void debugLine(const QString& what, const std::exception_ptr& error);
void debugLine(const QString& text);

// Tests capture the lines instead of printing them. Returns the previous sink.
using DebugSink = std::function<void(const QString& line)>;
DebugSink setDebugSink(DebugSink sink);

} // namespace tavrin
