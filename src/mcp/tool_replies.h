#pragma once

// Pieces that several tool sets share: reply wording, the task id property
// and the priority readers.

#include "mcp/mcp_tool.h"
#include "mcp/tool_args.h"
#include "models/tasks/task_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::data {
struct TaskBlock;
}
namespace tavrin::state {
class TaskRepository;
}

namespace tavrin::mcp {

// The text between two straight double quotes.
QString quoted(const QString& text);
// "<count> <noun>", with "s" unless the count is exactly 1.
QString plural(qsizetype count, const QString& noun);
// Lines joined by a line feed, none at the end.
QString lines(const QStringList& list);
// Every item of a list as text, a non-text one in its JSON form.
QStringList itemTexts(const Json& list);
// "  [<id>]": how a record's id closes its line.
QString idSuffix(const QString& id);
// "<trimmed title or (untitled)>  [<id>]".
QString shortTaskLine(const data::TaskBlock& block);

// The shift of "minutes" in whole seconds, halves away from zero; a shift
// that no time could take is refused.
Duration shiftOf(double minutes);
// "<minutes rounded, halves away from zero> minute(s)".
QString minutesText(double minutes);
// A number rounded to a whole one, halves away from zero ("-3" for -2.5);
// a value that is not finite as it is.
QString roundedText(double value);
// "<quoted title> only has <N> page(s)." for a page outside 1..N.
QString pageRangeText(const QString& title, int pageCount);

// {"type": "string", "description": "The task id."}
Json idProperty();

// none, low, medium, high, anyhow.
const QList<models::TaskPriority>& allPriorities();
// "priority" as one of the priority names, exactly; the text is used as sent.
std::optional<models::TaskPriority> optionalPriority(const Json& args);
// "priority" trimmed, then as optionalPriority.
models::TaskPriority requiredPriority(const Json& args);

// A handler that keeps the repository for its whole life.
using ToolBody = Task<QString> (*)(std::shared_ptr<state::TaskRepository>, Json);
ToolHandler handlerOf(std::shared_ptr<state::TaskRepository> repo, ToolBody body);
// For a tool that only reads: each call reads through a snapshot of the
// repository, one committed state, beside the worker and other calls.
ToolHandler readHandlerOf(std::shared_ptr<state::TaskRepository> repo, ToolBody body);
using ReadBody = std::function<Task<QString>(std::shared_ptr<state::TaskRepository>, Json)>;
ToolHandler readHandlerOf(std::shared_ptr<state::TaskRepository> repo, ReadBody body);
// The tool of that name over the repository; a read-only one (by its name's
// hint) reads as readHandlerOf does.
McpTool toolOf(const std::shared_ptr<state::TaskRepository>& repo, const char* name, const char* description,
               Json schema, ToolBody body);

} // namespace tavrin::mcp
