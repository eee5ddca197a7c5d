/*
 * Turns a list of tasks into one csv text: a header row, then a row per task in the order the
 * caller passed them, with no sorting here. Each row is a list of strings whose positions must
 * match the header's sixteen names. Every field, the header's included, goes through the quoting
 * step before the commas are put in, so a comma or line break in user text can't shift the
 * columns.
 */
#include "exchange/export_service.h"

#include "models/tasks/task_block_x.h"

#include <QStringList>

namespace tavrin::exchange {

using data::TaskBlock;
namespace X = models::TaskBlockX;

namespace {

QString iso(const DateTime& t) { return t.toLocal().toIso8601(); }

QString optionalText(const std::optional<QString>& s) { return s.value_or(QString()); }

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QString ExportService::_csvField(const QString& value)
{
    // A bare carriage return ends the row for csv readers, so it is quoted too.
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')) &&
        !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair goes on; the other way round, the outer pair
    // would be doubled too. A value of 5" pipe is written as "5"" pipe".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ExportService::buildCsv(const QList<TaskBlock>& tasks)
{
    static const QStringList header{
        QStringLiteral("id"),          QStringLiteral("title"),        QStringLiteral("start"),
        QStringLiteral("end"),         QStringLiteral("duration_minutes"), QStringLiteral("state"),
        QStringLiteral("completion"),  QStringLiteral("rating"),       QStringLiteral("root_task_id"),
        QStringLiteral("is_split_segment"), QStringLiteral("recurrence_id"), QStringLiteral("group_id"),
        QStringLiteral("high_focus"),  QStringLiteral("description"),  QStringLiteral("created_at"),
        QStringLiteral("updated_at")};

    auto line = [](const QStringList& fields) {
        QStringList out;
        out.reserve(fields.size());
        for (const auto& f : fields)
            out.push_back(_csvField(f));
        return out.join(QLatin1Char(','));
    };

    QStringList lines;
    lines.reserve(tasks.size() + 1);
    lines.push_back(line(header));
    for (const auto& b : tasks) {
        // The values stand in the header's order, so a new column needs its name and its value at
        // the same position. An absent rating, recurrence or group gives an empty field instead of
        // a shorter row.
        lines.push_back(line({
            b.id,
            b.title,
            iso(b.start),
            iso(b.end),
            QString::number(X::duration(b).inMinutes()),
            models::toName(X::blockState(b)),
            QString::number(X::computedProgress(b), 'f', 2),
            b.rating ? QString::number(*b.rating) : QString(),
            b.rootTaskId,
            flag(b.rootTaskId != b.id),
            optionalText(b.recurrenceId),
            optionalText(b.groupId),
            flag(b.highFocus),
            b.description,
            iso(b.createdAt),
            iso(b.updatedAt),
        }));
    }
    // Rows are joined, not ended: the text has no line break after its last row, and without tasks
    // it is the header alone.
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace tavrin::exchange
