/*
 * Turns MCP tool calls about splitting, repeating, streaks and spaced review into task repository
 * calls, and the results into one-string replies. The handlers are coroutines that take the
 * repository pointer and the arguments by value, so both live in the coroutine frame across each
 * suspension. All but the two handlers that report over every task first load the row named by the
 * arguments, then check the remaining arguments, then call the repository. Bad arguments leave as
 * RpcInvalidParams, while "nothing to report" is an ordinary reply. The builder at the end ties
 * each handler to its tool name, description and input schema, and those schemas must stay in step
 * with what the handlers read.
 */
#include "mcp/tavrix_recurrence_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/habits/habit_progress.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "models/time/recurrence.h"
#include "state/repository/task_repository_focus.h"
#include "state/repository/task_repository_recurrence.h"

#include <QStringList>

#include <array>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using Repo = std::shared_ptr<state::TaskRepository>;

// The order carries meaning: weekdayNamed turns a position in this list into a day number, so
// reordering it would silently shift stored rules to other days. The same list feeds the refusal
// text and the schema values, which keeps the three in agreement.
const QStringList& dayNames()
{
    // Built on the first call and kept until the program ends, which is what makes returning a
    // reference valid.
    static const QStringList names = {QStringLiteral("monday"),   QStringLiteral("tuesday"), QStringLiteral("wednesday"),
                                      QStringLiteral("thursday"), QStringLiteral("friday"),  QStringLiteral("saturday"),
                                      QStringLiteral("sunday")};
    return names;
}

// Monday = 1; the text as the client sent it names the refusal.
int weekdayNamed(const QString& sent)
{
    // Only the lookup is lowercased, so "Friday" and "FRIDAY" both match at index 4 and come back
    // as 5. A miss gives -1, which has to be caught before the 1 is added or it would pass as day
    // 0.
    const qsizetype i = dayNames().indexOf(sent.toLower());
    if (i < 0)
        throw RpcInvalidParams(quoted(sent) + QStringLiteral(" is not a day of the week \u2014 use one of: ") +
                               dayNames().join(QStringLiteral(", ")));
    return int(i) + 1;
}

// The state is worked out from the whole row by blockState and then turned into its name. Both row
// listings go through here, so they word a state the same way.
QString stateName(const TaskBlock& row)
{
    return models::toName(models::TaskBlockX::blockState(row));
}

// "<what> of "<title>":" over one line per row.
QString listing(const char* what, const QString& title, const QStringList& lines)
{
    // Rows are joined with a newline between them and none after the last. Both callers return
    // early for one row or fewer, so a heading with nothing under it is not produced.
    return QString::fromUtf8(what) + QStringLiteral(" of ") + quoted(title) + QStringLiteral(":\n") +
        lines.join(QLatin1Char('\n'));
}

// The date comes from the start alone; the end only reaches formatTimeRange. A task that runs past
// midnight is therefore filed under the day it began.
QString dateAndRange(const DateTime& start, const DateTime& end)
{
    return models::formatDateYear(start) + QLatin1Char(' ') + models::formatTimeRange(start, end);
}

// ---- duplicates, splits, cuts and groups ----

Task<QString> duplicateTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // Leaving the flag out means false, matching the schema, where it is described but not listed
    // as required.
    const bool anchorToNow = optionalBool(args, "anchorToNow").value_or(false);
    // The copy is a separate row with its own id and times, so the reply takes its title, range
    // and id from the returned row rather than from the one loaded above.
    const TaskBlock copy = co_await repo->duplicateBlock(row.id, anchorToNow);
    co_return QStringLiteral("Duplicated ") + quoted(row.title) + QStringLiteral(" \u2192 ") + quoted(copy.title) +
        QStringLiteral(" (") + dateAndRange(copy.start, copy.end) + QStringLiteral(")  [") + copy.id +
        QStringLiteral("].");
}

// The bounds are checked here, before the repository is called, so a refused split changes
// nothing. The reply names both resulting ids so that the client can go on with either half.
Task<QString> splitTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const DateTime at = requiredDate(args, "at");
    // Both comparisons are strict because a cut on either edge would leave a segment of no length.
    // For a task from 9:00 to 10:00, 9:30 is accepted while 9:00 and 10:00 are refused.
    if (!(at > row.start && at < row.end))
        throw RpcInvalidParams(quoted(QStringLiteral("at")) +
                               QStringLiteral(" must fall strictly between the task's start and end."));
    // The reply indexes the first two entries without looking at the size, so it depends on
    // splitBlock returning at least two parts, the earlier one first.
    const QList<TaskBlock> parts = co_await repo->splitBlock(row.id, at);
    co_return QStringLiteral("Split ") + quoted(row.title) + QStringLiteral(" at ") + dateAndRange(at, at) +
        QStringLiteral(" into [") + parts[0].id + QStringLiteral("] and [") + parts[1].id + QStringLiteral("].");
}

Task<QString> cutTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const DateTime cutStart = requiredDate(args, "cutStart");
    const DateTime cutEnd = requiredDate(args, "cutEnd");
    // The three comparisons together give start < cutStart < cutEnd < end, so both outer pieces
    // and the gap have some length. For a task from 9:00 to 12:00, a cut from 10:00 to 11:00
    // passes; one from 9:00 to 10:00 fails the first test, and one from 11:00 to 11:00 fails the
    // last.
    if (!(cutStart > row.start && cutEnd < row.end && cutEnd > cutStart))
        throw RpcInvalidParams(
            QStringLiteral("The cut span must fall strictly inside the task, with cutEnd after cutStart."));
    // As with a split, the reply reads entries 0 and 1 directly, so cutBlock must return at least
    // two parts whenever it returns normally.
    const QList<TaskBlock> parts = co_await repo->cutBlock(row.id, cutStart, cutEnd);
    co_return QStringLiteral("Cut ") + quoted(row.title) + QStringLiteral(" into [") + parts[0].id +
        QStringLiteral("] and [") + parts[1].id + QStringLiteral("], with a gap between them.");
}

Task<QString> moveRestToTomorrow(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // An empty value tells the repository to pick the cut point itself, so it must stay
    // distinguishable from a time the client sent.
    std::optional<DateTime> at;
    // optionalString serves only as a presence test here. The parsing is left to requiredDate, so
    // a time that is sent goes through the same reading as in the other cutting tools.
    if (optionalString(args, "at"))
        at = requiredDate(args, "at");
    // The bounds are the repository's to refuse.
    const QList<TaskBlock> parts = co_await repo->splitToTomorrow(row.id, at);
    // Only the second part's id is reported, since that is the piece that moved; the client
    // already holds the id it sent.
    co_return QStringLiteral("Stopped ") + quoted(row.title) + QStringLiteral(" and moved the rest to tomorrow  [") +
        parts[1].id + QStringLiteral("].");
}

Task<QString> joinTaskGroup(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QString groupId = requiredString(args, "groupId");
    // The group id goes to the repository exactly as sent. This handler does no lookup of its own,
    // so any rule about which ids are acceptable belongs to joinGroup.
    co_await repo->joinGroup(row.id, groupId);
    co_return quoted(row.title) + QStringLiteral(" joined group [") + groupId + QStringLiteral("].");
}

Task<QString> getTaskSegments(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // The lookup uses the root task id rather than the row's own id, which is why the id of any
    // segment can be sent and still bring back the whole set.
    const QList<TaskBlock> parts = co_await repo->getSegments(row.rootTaskId);
    // A single entry is just the task itself, so it is answered in words instead of as a one-line
    // list.
    if (parts.size() <= 1)
        co_return quoted(row.title) + QStringLiteral(" has never been split.");
    QStringList out;
    for (const TaskBlock& part : parts)
        out.append(dateAndRange(part.start, part.end) + QStringLiteral(" \u00B7 ") + stateName(part) +
                   QStringLiteral("  [") + part.id + QStringLiteral("]"));
    co_return listing("Segments", row.title, out);
}

// ---- repeats ----

Task<QString> setTaskRepeat(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const int days = requiredInt32(args, "days");
    // The catch covers the repository call alone and turns InvalidArgument into a refusal that
    // names the argument at fault. Other exception types pass through unchanged, so a storage
    // failure is not reported to the client as a bad value.
    try {
        co_await repo->setRepeatEvery(row.id, days);
    } catch (const InvalidArgument&) {
        // Only instances beyond the last representable time are refused;
        // the edit is one transaction, so nothing was written.
        throw RpcInvalidParams(quoted(QStringLiteral("days")) +
                               QStringLiteral(" is too large: the repeats would fall past the last date the "
                                              "planner can hold"));
    }
    // The test comes after the call because values below 1 also go to the repository: that is how
    // a repeat is stopped. Sending 0 clears and gets this reply, while 3 falls through to the
    // "every" wording.
    if (days < 1)
        co_return quoted(row.title) + QStringLiteral(" no longer repeats.");
    co_return quoted(row.title) + QStringLiteral(" now repeats every ") + plural(days, QStringLiteral("day")) +
        QStringLiteral(".");
}

Task<QString> setTaskRepeatMonthly(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const auto weekday = optionalString(args, "weekday");
    // A missing weekday is the request to clear, so the handler returns here and an ordinal sent
    // without a weekday is not looked at.
    if (!weekday) {
        co_await repo->setRelativeRecurrence(row.id, std::nullopt);
        co_return quoted(row.title) + QStringLiteral(" no longer repeats monthly.");
    }
    const int day = weekdayNamed(*weekday);
    // No ordinal means the last such day of the month, which is a different rule from the 4th, as
    // some months hold five of a weekday. That is why it stays an optional and gets no default
    // number.
    const auto ordinal = optionalInt(args, "ordinal");
    // The range is checked before the value is narrowed to int, so the cast below only meets 1 to
    // 4. Both 0 and 5 are refused.
    if (ordinal && (*ordinal < 1 || *ordinal > 4))
        throw RpcInvalidParams(quoted(QStringLiteral("ordinal")) + QStringLiteral(" must be between 1 and 4, or omitted for ") +
                               quoted(QStringLiteral("last")) + QStringLiteral("."));
    // "tuesday" with ordinal 2 becomes of(2, 2), the second Tuesday; "friday" without an ordinal
    // becomes of(nullopt, 5), the last Friday.
    const auto rule = models::RelativeRule::of(ordinal ? std::optional<int>(int(*ordinal)) : std::nullopt, day);
    co_await repo->setRelativeRecurrence(row.id, rule);
    co_return quoted(row.title) + QStringLiteral(" now repeats: ") + rule.label() + QStringLiteral(" of every month.");
}

Task<QString> setTaskRepeatWeekdays(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // A missing or non-array value is refused instead of being read as an empty list, because an
    // empty list has a meaning of its own: it removes the weekday repeat.
    const Json* list = json::member(args, "weekdays");
    if (!list || !list->is_array())
        throw RpcInvalidParams(quoted(QStringLiteral("weekdays")) + QStringLiteral(" must be an array of day names"));
    QList<int> days;
    for (const Json& item : *list) {
        if (!item.is_string())
            continue;
        // An unknown name throws from inside the loop, before any repository call, so one misspelt
        // day leaves the existing repeat as it was.
        const int day = weekdayNamed(json::toQString(item));
        // Repeats are dropped after conversion to numbers, so spellings that differ only in case
        // collapse too: "Monday", "monday", "friday" gives 1, 5. The order of first appearance is
        // kept.
        if (!days.contains(day))
            days.append(day);
    }
    // The rule is built only from a list that holds at least one day; clearing is passed on as
    // nullopt, not as a rule with no days.
    if (days.isEmpty()) {
        co_await repo->setWeekdaySetRecurrence(row.id, std::nullopt);
        co_return quoted(row.title) + QStringLiteral(" no longer repeats on specific weekdays.");
    }
    const auto rule = models::WeekdaySetRule::of(days);
    co_await repo->setWeekdaySetRecurrence(row.id, rule);
    co_return quoted(row.title) + QStringLiteral(" now repeats: ") + rule.label() + QStringLiteral(".");
}

Task<QString> stopTaskRepeat(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // The check guards the dereference below, and also lets a task without a repeat get a plain
    // answer instead of an error.
    if (!row.recurrenceId)
        co_return quoted(row.title) + QStringLiteral(" was not repeating.");
    // The stop is addressed by the recurrence id, not the row id, so it applies to the series and
    // gives the same result whichever instance was named.
    co_await repo->stopRecurrence(*row.recurrenceId);
    co_return quoted(row.title) + QStringLiteral(" no longer repeats.");
}

Task<QString> getTaskRepeatFamily(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // Unlike the segment listing, this passes the row's own id and leaves it to the repository to
    // work out which chain the task belongs to.
    const QList<TaskBlock> family = co_await repo->recurrenceFamily(row.id);
    if (family.size() <= 1)
        co_return quoted(row.title) + QStringLiteral(" has no repeat or duplicate lineage.");
    QStringList out;
    // Members are shown by date without a time range, as the day is what matters in a lineage.
    // Rows appear in the order the repository returned them.
    for (const TaskBlock& member : family)
        out.append(models::formatDateYear(member.start) + QStringLiteral(" \u00B7 ") + stateName(member) +
                   QStringLiteral("  [") + member.id + QStringLiteral("]"));
    co_return listing("Lineage", row.title, out);
}

// ---- streaks and weekly targets ----

Task<QString> getTaskStreak(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    int streak = 0;
    // The recurrence is tried first, so a task holding both ids is measured by its repeat and the
    // duplicate group is ignored. A task with neither gets its own reply, which keeps "not in a
    // chain" apart from a chain whose streak is 0.
    if (row.recurrenceId)
        streak = co_await repo->computeStreak(*row.recurrenceId);
    else if (row.streakGroupId)
        streak = co_await repo->computeStreakForGroup(*row.streakGroupId);
    else
        co_return quoted(row.title) + QStringLiteral(" is not part of a repeating or duplicated chain.");
    co_return quoted(row.title) + QStringLiteral(": ") + plural(streak, QStringLiteral("day")) +
        QStringLiteral(" streak.");
}

Task<QString> setTaskWeeklyTarget(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const int target = requiredInt32(args, "target");
    // The number is passed on unchanged, values below 1 included. Only the wording of the reply
    // branches, and it treats anything under 1 as a cleared target.
    co_await repo->setWeeklyTarget(row.id, target);
    if (target < 1)
        co_return QStringLiteral("Cleared the weekly target on ") + quoted(row.title) + QStringLiteral(".");
    co_return QStringLiteral("Weekly target for ") + quoted(row.title) + QStringLiteral(" set to ") +
        QString::number(target) + QStringLiteral(".");
}

Task<QString> getTaskWeeklyProgress(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // Left empty when no week is given, so the choice of the default week rests with the
    // repository and not with this handler.
    std::optional<DateTime> weekOf;
    if (optionalString(args, "weekOf"))
        weekOf = requiredDate(args, "weekOf");
    const auto progress = co_await repo->weeklyProgress(row.id, weekOf);
    // An empty result means no target is set. That differs from a target with nothing done yet,
    // which still prints as "0 of 3".
    if (!progress)
        co_return quoted(row.title) + QStringLiteral(" has no weekly target set.");
    co_return quoted(row.title) + QStringLiteral(": ") + QString::number(progress->done) + QStringLiteral(" of ") +
        QString::number(progress->target) + QStringLiteral(" this week.");
}

Task<QString> getTaskWeeklyStreak(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const int weeks = co_await repo->weeklyStreak(row.id);
    co_return quoted(row.title) + QStringLiteral(": ") + plural(weeks, QStringLiteral("week")) +
        QStringLiteral(" streak.");
}

// The arguments are unnamed because none are read, but the parameter has to stay so that the
// function fits the same ToolBody type as the other handlers.
Task<QString> getBestStreak(Repo repo, Json)
{
    const auto best = co_await repo->bestStreak();
    // Having no streak at all is a normal answer, so it is told apart by an empty optional and not
    // raised as an error.
    if (!best)
        co_return QStringLiteral("No task has an active streak.");
    co_return quoted(best->title) + QStringLiteral(": ") + plural(best->streak, QStringLiteral("day")) +
        QStringLiteral(".");
}

Task<QString> getCombinedStreak(Repo repo, Json)
{
    const int total = co_await repo->combinedTaskStreak();
    co_return QStringLiteral("Combined streak: ") + plural(total, QStringLiteral("day")) +
        QStringLiteral(" across every repeating task.");
}

// ---- spaced review ----

Task<QString> enableAdaptiveReview(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->enableAdaptiveSpacing(row.id);
    co_return QStringLiteral("Spaced review is on for ") + quoted(row.title) + QStringLiteral(".");
}

Task<QString> disableAdaptiveReview(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->disableAdaptiveSpacing(row.id);
    co_return QStringLiteral("Spaced review is off for ") + quoted(row.title) + QStringLiteral(".");
}

// These names fill the refusal text and the schema, but the parsing is done by
// AdaptiveGradeX::tryFromName. A grade added or renamed there must be changed here as well, or
// clients will be told the wrong choices. dayNames differs in that it is itself the parser.
const QStringList& gradeNames()
{
    static const QStringList names = {QStringLiteral("again"), QStringLiteral("hard"), QStringLiteral("good"),
                                      QStringLiteral("easy")};
    return names;
}

Task<QString> reviewTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QString name = requiredString(args, "grade");
    const auto grade = models::AdaptiveGradeX::tryFromName(name);
    // The grade is settled before the repository is called, so an unknown name completes nothing
    // and spawns nothing.
    if (!grade)
        throw RpcInvalidParams(quoted(QStringLiteral("grade")) + QStringLiteral(" must be one of: ") +
                               gradeNames().join(QStringLiteral(", ")));
    // The returned row is the next occurrence, not the one just reviewed. Its start is the "next
    // on" date and its id is the one to use for the following review.
    const TaskBlock copy = co_await repo->reviewAdaptive(row.id, *grade);
    co_return quoted(row.title) + QStringLiteral(" reviewed (") + name + QStringLiteral(") \u2014 next on ") +
        models::formatDateYear(copy.start) + QStringLiteral("  [") + copy.id + QStringLiteral("].");
}

// The schema type is plain string, so the expected date format is told to the client only through
// the description. The actual parsing happens in requiredDate when the tool runs.
Json dateProperty(const char* description)
{
    return schemaProperty("string", QString::fromUtf8(description));
}

} // namespace

// Tools are listed in the order they are pushed. For each one, the property names and the required
// list repeat by hand what its handler reads: a key fetched with a required helper belongs in the
// required list, and one fetched with an optional helper must stay out of it. Nothing here checks
// that the two agree.
std::vector<McpTool> buildTavrixRecurrenceTools(std::shared_ptr<state::TaskRepository> repo)
{
    // The repository pointer is captured by reference, which holds because this lambda is called
    // only while the builder runs and is not stored in any tool.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // Covers the tools whose only argument is the task id. The description can be replaced where
    // the id of any member of a set will do, as for segments and lineages.
    const auto idOnly = [](const char* description = "The task id.") {
        return inputSchema({{"id", schemaProperty("string", QString::fromUtf8(description))}}, {"id"});
    };
    std::vector<McpTool> tools;
    tools.push_back(tool(
        "duplicate_task",
        "Make a fresh, independent copy of a task — its own identity and history, checklist reset to unticked, not "
        "linked back to the original. Distinct from split_task, which continues the same task rather than starting a "
        "new one. Repeatedly duplicating a task builds a streak lineage the same way a repeating task does — see "
        "get_task_streak.",
        inputSchema({{"id", schemaProperty("string", QStringLiteral("The task id to copy."))},
                     {"anchorToNow",
                      schemaProperty("boolean", QStringLiteral("Normally the copy starts right after the original "
                                                               "ends. Set true to start it now instead — for copying "
                                                               "a task whose time has long passed."))}},
                    {"id"}),
        &duplicateTask));
    tools.push_back(tool("split_task",
                         R"(Split a task into two segments at a point strictly inside it — the same task continued in two parts (shared notes/checklist/history going forward), not a copy. Use for "I worked on part of this, the rest is a separate sitting.")",
                         inputSchema({{"id", idProperty()},
                                      {"at", dateProperty("ISO 8601 local time, strictly between the task's start "
                                                          "and end.")}},
                                     {"id", "at"}),
                         &splitTask));
    tools.push_back(tool("cut_task",
                         R"(Split a task and leave a real gap open between the two halves, both still linked as one group — for "I was interrupted partway through." Distinct from split_task, which leaves no gap.)",
                         inputSchema({{"id", idProperty()},
                                      {"cutStart", dateProperty("ISO 8601 local time the gap begins.")},
                                      {"cutEnd", dateProperty("ISO 8601 local time the gap ends.")}},
                                     {"id", "cutStart", "cutEnd"}),
                         &cutTask));
    tools.push_back(tool("move_rest_to_tomorrow",
                         R"(Cut a task at a point and send everything after it to the same clock time tomorrow — "got halfway through, finishing tomorrow." Omit the cut point to use now, or the task's midpoint if now falls outside it.)",
                         inputSchema({{"id", idProperty()},
                                      {"at", dateProperty("ISO 8601 local time to cut at. Omit to use now (or the "
                                                          "midpoint).")}},
                                     {"id"}),
                         &moveRestToTomorrow));
    tools.push_back(tool("join_task_group",
                         "Adds a task to an existing group (from group_tasks, or from cut_task/split_task, which also "
                         "make one) without moving or changing anything else about it.",
                         inputSchema({{"id", idProperty()},
                                      {"groupId", schemaProperty("string", QStringLiteral("The group id to join."))}},
                                     {"id", "groupId"}),
                         &joinTaskGroup));
    // The id description is overridden because the handler resolves whatever segment it is given
    // to the shared root task.
    tools.push_back(tool("get_task_segments",
                         "List every segment of one task produced by split_task, cut_task or move_rest_to_tomorrow — "
                         "the pieces that share one underlying task, in order.",
                         idOnly("Any segment's task id."), &getTaskSegments));
    tools.push_back(tool("set_task_repeat",
                         R"(Repeat a task every N days, replacing any repeat pattern already on it — a fixed interval, so "every 30 days" drifts across weekdays over time. For a calendar-anchored pattern ("last Friday of the month") use set_task_repeat_monthly; for specific weekdays use set_task_repeat_weekdays.)",
                         inputSchema({{"id", idProperty()},
                                      {"days", schemaProperty("integer", QStringLiteral("Repeat every this many days. "
                                                                                        "0 or negative stops "
                                                                                        "repeating."))}},
                                     {"id", "days"}),
                         &setTaskRepeat));
    // Built once and used by two tools: as the allowed values of a single weekday, and as those of
    // each item in the weekday array. It is passed by name, not moved, so the second use still
    // sees the full list. The schema shows lowercase names, though weekdayNamed accepts any case.
    Json days = Json::array();
    for (const QString& name : dayNames())
        days.push_back(json::fromQString(name));
    tools.push_back(tool("set_task_repeat_monthly",
                         R"(Repeat a task on a calendar-anchored monthly pattern — "the 2nd Tuesday" or "the last Friday" of every month — replacing any repeat pattern already on it. Omit "weekday" to stop this kind of repeat.)",
                         inputSchema({{"id", idProperty()},
                                      {"weekday", schemaProperty("string", QStringLiteral("Which day of the week. Omit "
                                                                                          "to stop repeating this "
                                                                                          "way."),
                                                                 days)},
                                      {"ordinal", schemaProperty("integer", QString::fromUtf8(R"(1st through 4th occurrence in the month. Omit for "last".)"))}},
                                     {"id"}),
                         &setTaskRepeatMonthly));
    // The list itself is required even though it may be empty, since leaving it out and sending it
    // empty are treated differently by the handler.
    tools.push_back(tool("set_task_repeat_weekdays",
                         "Repeat a task on a specific set of weekdays, e.g. Monday/Wednesday/Friday, replacing any "
                         "repeat pattern already on it. Pass an empty list to stop this kind of repeat.",
                         inputSchema({{"id", idProperty()},
                                      {"weekdays", schemaProperty("array",
                                                                  QStringLiteral("The days it repeats on. Empty stops "
                                                                                 "repeating this way."),
                                                                  schemaProperty("string", {}, days))}},
                                     {"id", "weekdays"}),
                         &setTaskRepeatWeekdays));
    tools.push_back(tool("stop_task_repeat",
                         "Stops a task repeating, however it was set up (fixed interval, monthly, or weekdays). Past "
                         "instances are left alone; only future ones stop being generated.",
                         idOnly(), &stopTaskRepeat));
    tools.push_back(tool("get_task_repeat_family",
                         "List every instance sharing a repeating or duplicated task's lineage, oldest first — the run "
                         "of days its streak is computed from.",
                         idOnly("Any instance's task id."), &getTaskRepeatFamily));
    tools.push_back(tool("get_task_streak",
                         "Current streak for a repeating or repeatedly-duplicated task — consecutive completions "
                         "counting back from today, today's own instance not held against it early.",
                         idOnly(), &getTaskStreak));
    tools.push_back(tool("set_task_weekly_target",
                         "Set (or clear, with 0) how many times a repeating task should happen per week — the goal "
                         "belongs to the whole pattern, not one instance.",
                         inputSchema({{"id", idProperty()},
                                      {"target", schemaProperty("integer", QStringLiteral("Times per week. 0 clears the "
                                                                                          "target."))}},
                                     {"id", "target"}),
                         &setTaskWeeklyTarget));
    tools.push_back(tool("get_task_weekly_progress",
                         "How many times a task's weekly target has been met this week (or another week). Nothing to "
                         "report if it has no weekly target — see set_task_weekly_target.",
                         inputSchema({{"id", idProperty()},
                                      {"weekOf", dateProperty("ISO 8601 date inside the week to check. Defaults to the "
                                                              "current week.")}},
                                     {"id"}),
                         &getTaskWeeklyProgress));
    tools.push_back(tool("get_task_weekly_streak",
                         "Consecutive weeks a task's weekly target was met, counting back from the current week (which "
                         "is never held against the streak before it's over).",
                         idOnly(), &getTaskWeeklyStreak));
    // This tool and the next take an empty schema because their handlers ignore the arguments and
    // report over all tasks.
    tools.push_back(tool("get_best_streak", "The repeating or duplicated task with the longest current streak.",
                         inputSchema(), &getBestStreak));
    tools.push_back(tool("get_combined_streak", "Every current task streak added together — one overall number.",
                         inputSchema(), &getCombinedStreak));
    tools.push_back(tool("enable_adaptive_review",
                         "Turn on spaced review for a task — completing it with review_task spawns the next "
                         "occurrence, timed further out each time it's graded easy, sooner if graded hard.",
                         idOnly(), &enableAdaptiveReview));
    tools.push_back(tool("disable_adaptive_review", "Turn off spaced review for a task.", idOnly(),
                         &disableAdaptiveReview));
    // The allowed grades come from the same list as the refusal message, so the choices offered up
    // front and those named after a bad value cannot drift apart.
    Json grades = Json::array();
    for (const QString& name : gradeNames())
        grades.push_back(json::fromQString(name));
    tools.push_back(tool("review_task",
                         "Complete a spaced-review task and spawn its next occurrence, timed by how well it went — "
                         "easy pushes it further out, hard brings it back sooner. Only meaningful on a task with "
                         "spaced review enabled (see enable_adaptive_review).",
                         inputSchema({{"id", idProperty()},
                                      {"grade", schemaProperty("string",
                                                               QString::fromUtf8(R"(How well it went. "again" schedules it very soon; "easy" pushes it well out.)"),
                                                               grades)}},
                                     {"id", "grade"}),
                         &reviewTask));
    return tools;
}

} // namespace tavrin::mcp
