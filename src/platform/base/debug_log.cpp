/*
 * Builds one prefixed line per message and hands it to the installed sink, or to qDebug while none
 * is set; the two-argument forms end in the one-argument form.
 */
#include "platform/base/debug_log.h"

#include "platform/base/errors.h"

#include <QDebug>

namespace tavrin {
namespace {

DebugSink& sink()
{
    // Made on first use, so a message logged during static initialisation already finds it built.
    static DebugSink current;
    return current;
}

} // namespace

void debugLine(const QString& text)
{
    const QString line = QStringLiteral("Tavrin: ") + text;
    if (auto& s = sink())
        s(line);
    else
        qDebug().noquote() << line;
}

void debugLine(const QString& what, const QString& error)
{
    debugLine(what + QStringLiteral(" — ") + error);
}

void debugLine(const QString& what, const std::exception_ptr& error)
{
    debugLine(what, describeException(error));
}

DebugSink setDebugSink(DebugSink next)
{
    DebugSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

} // namespace tavrin
