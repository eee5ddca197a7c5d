/*
 * Words the replies of the tools, reads their priority argument and turns plain tool functions
 * into handlers. The text helpers build on one another: shortTaskLine ends with idSuffix, and
 * minutesText goes through plural. Both priority readers end in priorityNamed, which throws
 * RpcInvalidParams for an unknown name. toolOf picks a handler by the tool's name: a read-only
 * tool runs on a snapshot of the repository that is closed when its body ends, another gets the
 * repository itself.
 */
#include "mcp/tool_replies.h"

#include "data/tables.h"
#include "state/repository/task_repository.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace tavrin::mcp {

namespace {

models::TaskPriority priorityNamed(const QString& text)
{
    // Names gathered on the way to a match are used only in the error, which then lists them in
    // the order of allPriorities.
    QStringList names;
    for (models::TaskPriority p : allPriorities()) {
        if (models::toName(p) == text)
            return p;
        names.append(models::toName(p));
    }
    throw RpcInvalidParams(quoted(QStringLiteral("priority")) + QStringLiteral(" must be one of: ") +
                           names.join(QStringLiteral(", ")));
}

} // namespace

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString plural(qsizetype count, const QString& noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n'));
}

QStringList itemTexts(const Json& list)
{
    QStringList out;
    for (const Json& item : list)
        out.append(item.is_string() ? json::toQString(item) : QString::fromStdString(json::write(item)));
    return out;
}

QString idSuffix(const QString& id)
{
    return QStringLiteral("  [") + id + QLatin1Char(']');
}

QString shortTaskLine(const data::TaskBlock& block)
{
    const QString title = block.title.trimmed();
    return (title.isEmpty() ? QStringLiteral("(untitled)") : title) + idSuffix(block.id);
}

Duration shiftOf(double minutes)
{
    // Every time lies within the int64 microseconds of the epoch.
    constexpr double kMaxSeconds = double(std::numeric_limits<qint64>::max() / 1000000);
    // Rounded to whole seconds before the range test: 0.125 minutes is 7.5 seconds and becomes 8,
    // -0.125 becomes -8.
    const double seconds = std::round(minutes * 60.0);
    // Written as a negated <= because NaN fails each comparison: it is refused here too and never
    // reaches the cast to qint64.
    if (!(std::abs(seconds) <= kMaxSeconds))
        throw RpcInvalidParams(quoted(QStringLiteral("minutes")) +
                               QStringLiteral(" is too large: no task can be shifted that far"));
    return Duration::fromSeconds(qint64(seconds));
}

QString minutesText(double minutes)
{
    // Rounded before plural sees it, so 1.4 reads "1 minute" and 1.5 reads "2 minutes".
    return plural(qsizetype(std::round(minutes)), QStringLiteral("minute"));
}

QString roundedText(double value)
{
    // 9.0e18 lies just below the qint64 limit of about 9.22e18, so what passes this test fits the
    // cast below.
    if (!std::isfinite(value) || std::abs(value) >= 9.0e18)
        return json::formatDouble(value);
    return QString::number(qint64(std::round(value)));
}

QString pageRangeText(const QString& title, int pageCount)
{
    return quoted(title) + QStringLiteral(" only has ") + QString::number(pageCount) + QStringLiteral(" page(s).");
}

Json idProperty()
{
    return schemaProperty("string", QStringLiteral("The task id."));
}

const QList<models::TaskPriority>& allPriorities()
{
    using models::TaskPriority;
    static const QList<TaskPriority> priorities = {TaskPriority::none, TaskPriority::low, TaskPriority::medium,
                                                   TaskPriority::high, TaskPriority::anyhow};
    return priorities;
}

std::optional<models::TaskPriority> optionalPriority(const Json& args)
{
    const auto text = optionalString(args, "priority");
    if (!text)
        return std::nullopt;
    return priorityNamed(*text);
}

models::TaskPriority requiredPriority(const Json& args)
{
    return priorityNamed(requiredString(args, "priority"));
}

ToolHandler handlerOf(std::shared_ptr<state::TaskRepository> repo, ToolBody body)
{
    return [repo = std::move(repo), body](Json args) { return body(repo, std::move(args)); };
}

namespace {

// A coroutine, so its parameters are taken by value: they live in its frame and stay valid across
// the co_await, even if the handler that started it is gone.
Task<QString> readThroughSnapshot(std::shared_ptr<state::TaskRepository> repo, ReadBody body, Json args)
{
    const auto reading = repo->readingSnapshot();
    try {
        QString reply = co_await body(reading, std::move(args));
        // The snapshot is ended on both ways out, here and in the catch, which then passes the
        // body's exception on unchanged.
        reading->endReading();
        co_return reply;
    } catch (...) {
        reading->endReading();
        throw;
    }
}

} // namespace

ToolHandler readHandlerOf(std::shared_ptr<state::TaskRepository> repo, ToolBody body)
{
    // The explicit ReadBody selects the other overload; a bare function pointer would match this
    // one again and recurse without end.
    return readHandlerOf(std::move(repo), ReadBody(body));
}

ToolHandler readHandlerOf(std::shared_ptr<state::TaskRepository> repo, ReadBody body)
{
    return [repo = std::move(repo), body = std::move(body)](Json args) {
        // The handler may be called many times, so repo and body are copied for each call and only
        // the arguments are moved.
        return readThroughSnapshot(repo, body, std::move(args));
    };
}

McpTool toolOf(const std::shared_ptr<state::TaskRepository>& repo, const char* name, const char* description,
               Json schema, ToolBody body)
{
    const QString n = QString::fromUtf8(name);
    ToolHandler handler = McpToolHints::readOnly(n) ? readHandlerOf(repo, body) : handlerOf(repo, body);
    return McpTool{n, QString::fromUtf8(description), std::move(schema), std::move(handler)};
}

} // namespace tavrin::mcp
