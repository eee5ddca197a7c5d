#pragma once

// The debug lines written while it lives, instead of printing them.

#include "platform/base/debug_log.h"

#include <QStringList>

namespace tavrin::test {

struct DebugLines {
    DebugLines() { old = setDebugSink([this](const QString& line) { all.append(line); }); }
    ~DebugLines() { setDebugSink(old); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    QStringList all;
    DebugSink old;
};

} // namespace tavrin::test
