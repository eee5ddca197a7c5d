/*
 * Writes tasks as plain text in order of start. Each has a title line, a line with its times and
 * state, then its rating, description and checklist where present, every such part opening with
 * two blanks. An empty line closes each task, the last one included.
 */
#include "exchange/export_service.h"

#include "models/tasks/task_block_x.h"

namespace tavrin::exchange {

using data::TaskBlock;
namespace X = models::TaskBlockX;

QString ExportService::buildTxt(const QList<TaskBlock>& tasks)
{
    QString out;
    for (const auto& b : byStart(tasks)) {
        const auto checklist = X::checklist(b);
        out += (b.title.isEmpty() ? QStringLiteral("Untitled") : b.title) + QLatin1Char('\n');
        out += QStringLiteral("  ") + _fmt(b.start) + QStringLiteral(" - ") + _fmt(b.end) + QStringLiteral("  \u00b7  ") +
               _stateLabel(X::blockState(b)) + QLatin1Char('\n');
        // An absent rating has no line at all, while one of zero or below keeps its line without
        // stars; 3 gives three stars.
        if (b.rating)
            out += QStringLiteral("  Rating: ") + QString(QChar(0x2605)).repeated(int(std::max<qint64>(0, *b.rating))) +
                   QLatin1Char('\n');
        if (!b.description.isEmpty())
            out += QStringLiteral("  ") + b.description + QLatin1Char('\n');
        for (const auto& item : checklist)
            out += QStringLiteral("  [") + (item.done ? QLatin1Char('x') : QLatin1Char(' ')) + QStringLiteral("] ") +
                   item.text + QLatin1Char('\n');
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace tavrin::exchange
