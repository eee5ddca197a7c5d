/*
 * Answers questions about the whole store, from focus totals and consistency to daily load, stored
 * files and tasks that keep being moved. Most handlers await a repository read and format the
 * rows. The insight figures and today's figures have two sources: held totals, usable while they
 * belong to the current local day, and otherwise direct reads of the store. On the held path, time
 * in lanes shared with a cospace is subtracted here by lane id. The builder makes one totals
 * object if it is given none, and the insights handler keeps it across calls.
 */
#include "mcp/tavrix_insights_tools.h"

#include "data/app_database.h"
#include "data/indexes.h"
#include "data/table_ops.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "platform/base/off_thread.h"
#include "state/read_models/insight_totals.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_insights.h"
#include "state/repository/task_repository_recurrence.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using models::formatDateYear;
using models::formatDuration;
using Repo = std::shared_ptr<state::TaskRepository>;

// The longest window get_daily_activity answers: a year, leap day included.
constexpr int kMaxActivityDays = 366;

// Rounds halves away from zero: 0.125 gives 13%, and 0.664 gives 66%. The ratio is not clamped, so
// a value above 1 prints as more than 100%.
QString percent(double ratio)
{
    return QString::number(qint64(std::round(ratio * 100.0))) + QLatin1Char('%');
}

QString nameOf(const TaskBlock& row)
{
    const QString title = row.title.trimmed();
    return title.isEmpty() ? QStringLiteral("(untitled)") : title;
}

Task<QString> listStoredFiles(Repo repo, Json)
{
    const QList<models::StoredFile> files = co_await repo->storedFiles();
    if (files.isEmpty())
        co_return QStringLiteral("No files stored.");
    QStringList out;
    // The "(missing)" mark rests on sizeBytes alone, so nothing is looked up on disk here. The
    // path and the task id are printed exactly as detachFile expects them back.
    for (const models::StoredFile& f : files)
        out.append((f.kind == models::StoredFileKind::voiceNote ? QStringLiteral("Voice note") : QStringLiteral("File")) +
                   QStringLiteral(": ") + f.path + QStringLiteral(" \u2014 on ") + quoted(f.taskTitle) +
                   (f.sizeBytes ? QString() : QStringLiteral(" (missing)")) + QStringLiteral("  [") + f.taskId +
                   QLatin1Char(']'));
    co_return lines(out);
}

Task<QString> detachFile(Repo repo, Json args)
{
    const QString blockId = requiredString(args, "blockId");
    const QString path = requiredString(args, "path");
    // The repository wants the whole record, so the list is read again to find it. Task and path
    // must both match, because a path by itself does not say which task to detach it from. The
    // comparison is exact, with no normalising of the path.
    const QList<models::StoredFile> files = co_await repo->storedFiles();
    const auto it = std::find_if(files.begin(), files.end(), [&](const models::StoredFile& f) {
        return f.taskId == blockId && f.path == path;
    });
    if (it == files.end())
        throw RpcInvalidParams(
            QStringLiteral("No stored file at that path on that task. Use list_stored_files to find one."));
    // The iterator stays valid across this suspension because the list lives in the coroutine's
    // frame and is const. The reply below still reads the record through it.
    co_await repo->detachFile(*it);
    co_return QStringLiteral("Detached ") +
        (it->kind == models::StoredFileKind::voiceNote ? QStringLiteral("voice note") : QStringLiteral("file")) +
        QStringLiteral(" from ") + quoted(it->taskTitle) + QLatin1Char('.');
}

// The lanes shared with a cospace, whose tasks are not the user's own.
QSet<QString> sharedLanesIn(sql::Executor& e)
{
    // A cospaceId that is blank after trimming counts as not shared, just like an absent one. The
    // function takes an executor so that it can be passed straight to a database job.
    QSet<QString> shared;
    for (const data::Track& lane : data::q::getAllTracks(e))
        if (lane.cospaceId && !lane.cospaceId->trimmed().isEmpty())
            shared.insert(lane.id);
    return shared;
}

// The map is keyed by lane id. With 30 minutes in lane A and 45 in shared lane B the result is 30
// minutes; an empty map gives the default Duration.
Duration ownSum(const QHash<QString, Duration>& byLane, const QSet<QString>& shared)
{
    Duration total;
    for (auto it = byLane.cbegin(); it != byLane.cend(); ++it)
        if (!shared.contains(it.key()))
            total += it.value();
    return total;
}

// Held figures are tied to one local date. Those taken at 23:59 no longer pass a minute later, and
// the callers then go to the store.
bool holdsToday(const state::InsightTotals::Figures& figures)
{
    return figures.day == DateTime::now().toLocal().dateOnly();
}

// The user's own scheduled rows of a list by start, from `from` on and
// before `to`: the rows the store's figures read in that window.
QList<TaskBlock> ownStartingIn(const data::SharedRows<TaskBlock>& rows, const QSet<QString>& shared, const DateTime& from,
                               const std::optional<DateTime>& to = std::nullopt)
{
    QList<TaskBlock> out;
    // The binary search relies on the rows being sorted by start; on an unsorted list it could
    // skip rows that belong in the window.
    auto it = std::lower_bound(rows.begin(), rows.end(), from,
                               [](const TaskBlock& row, const DateTime& at) { return row.start < at; });
    // The window is half-open: for a day, a row at 00:00 is in and one at the next 00:00 is out.
    // Unscheduled and shared rows are passed over inside the loop, because testing them in its
    // condition would end the walk at the first one.
    for (; it != rows.end() && (!to || it->start < *to); ++it)
        if (!it->unscheduled && !shared.contains(it->trackId))
            out.append(*it);
    return out;
}

// Common form for figures from either source, so the reply is worded in one place. getInsights
// unpacks it by position: a change in member order must be repeated there, and swapping total and
// today would still compile.
struct InsightFigures {
    Duration total;
    Duration today;
    int repeats = 0;
    std::optional<TaskBlock> last;
    std::optional<double> consistency;
    std::optional<state::TaskRepository::PersonalBest> best;
    QList<state::TaskRepository::TrackBreakdown> lanes;
};

// Every figure from the held totals and the one list they were taken from,
// so that they all show one state of the store; none when they cannot be had.
Task<std::optional<InsightFigures>> heldInsights(Repo repo, std::shared_ptr<state::InsightTotals> totals)
{
    namespace f = state::insight_figures;
    // Without a totals object there is nothing to wait for, and the empty result sends the caller
    // to the store.
    const auto held = totals ? co_await totals->held() : std::nullopt;
    if (!held || !holdsToday(held->figures))
        co_return std::nullopt;
    const auto& figures = held->figures;
    const auto& rows = held->rows;
    // The held figures are keyed by lane id and still include shared lanes, so the lanes are
    // needed to filter them. The full list is kept because trackBreakdown takes it further down,
    // and the shared set is built from it to save a second read.
    const QList<data::Track> tracks =
        co_await repo->database()->run([](sql::Executor& e) { return data::q::getAllTracks(e); });
    QSet<QString> shared;
    for (const data::Track& lane : tracks)
        if (lane.cospaceId && !lane.cospaceId->trimmed().isEmpty())
            shared.insert(lane.id);
    // One reading of the clock sets every window below, so that they cannot disagree about which
    // day it is.
    const DateTime now = DateTime::now();
    InsightFigures out;
    if (figures.lastCompletedStart) {
        // Of the latest completions, the one that starts last, the later row
        // on a tie, as the store orders them.
        const auto at = [](const TaskBlock& row, const DateTime& t) { return row.start < t; };
        // Starts at the first row with that start time and walks the ties. Each match overwrites
        // the one before, so the last one in list order remains: if the second and fourth of five
        // tied rows match, the fourth is kept.
        for (auto it = std::lower_bound(rows.begin(), rows.end(), *figures.lastCompletedStart, at);
             it != rows.end() && it->start == *figures.lastCompletedStart; ++it)
            if (figures.lastCompletedIds.contains(it->id))
                out.last = *it;
        // The totals name a completion that the list does not contain. The whole held result is
        // then given up instead of being returned without its last completed task.
        if (!out.last)
            co_return std::nullopt;
    }
    out.total = ownSum(figures.focusedByLane, shared);
    // Same filter as ownSum, written out because these are counts and not durations.
    for (auto it = figures.repeatsByLane.cbegin(); it != figures.repeatsByLane.cend(); ++it)
        if (!shared.contains(it.key()))
            out.repeats += it.value();
    out.today = ownSum(figures.focusedOnDayByLane, shared);
    // The windowed figures read months of rows: the held list is shared and
    // immutable, so they are worked off the interface's thread.
    struct Windowed {
        std::optional<double> consistency;
        std::optional<state::TaskRepository::PersonalBest> best;
        QList<state::TaskRepository::TrackBreakdown> lanes;
    };
    // Everything is captured by value, so the work on the other thread does not refer to locals of
    // this coroutine. The results come back together in one struct.
    Windowed windowed = co_await offThread([rows, shared, tracks, now] {
        Windowed w;
        w.consistency = f::consistency(ownStartingIn(rows, shared, f::consistencyStart(now)), now);
        // The 90 in activityStart and the 90 in dailyActivity must agree: the first picks the rows
        // and the second sets the days they are spread over. personalBest then chooses among those
        // days.
        w.best = f::personalBest(
            f::dailyActivity(ownStartingIn(rows, shared, f::activityStart(90, now), f::activityEnd(now)), 90, now));
        // Limits the lane breakdown to rows that start today; a block that began yesterday and
        // runs past midnight is not among them.
        const auto [dayStart, dayEnd] = f::dayBounds(now);
        w.lanes = f::trackBreakdown(ownStartingIn(rows, shared, dayStart, dayEnd), tracks, now);
        return w;
    });
    out.consistency = windowed.consistency;
    out.best = std::move(windowed.best);
    out.lanes = std::move(windowed.lanes);
    co_return out;
}

// The figures over every task from the held totals when they can be had,
// all from the store otherwise.
Task<QString> getInsights(Repo repo, std::shared_ptr<state::InsightTotals> totals)
{
    std::optional<InsightFigures> figures = co_await heldInsights(repo, totals);
    // The fallback fills every member, so a reply does not mix held figures with stored ones.
    if (!figures) {
        InsightFigures store;
        store.total = co_await repo->totalFocusedDuration();
        store.repeats = co_await repo->repeatCompletionCount();
        store.last = co_await repo->lastCompleted();
        store.today = co_await repo->focusedTodayDuration();
        store.consistency = co_await repo->consistencyRatio();
        store.best = co_await repo->personalBest();
        store.lanes = co_await repo->trackBreakdown();
        figures = std::move(store);
    }
    // The names bind by position, in the order InsightFigures declares its members.
    const auto& [total, today, repeats, last, consistency, best, lanes] = *figures;
    QStringList out;
    out.append(QStringLiteral("Focused: ") + formatDuration(total) + QStringLiteral(" total, ") + formatDuration(today) +
               QStringLiteral(" today."));
    // An absent ratio gets its own sentence, because printing 0% would look like a measured
    // result.
    out.append(consistency ? QStringLiteral("Consistency (last 30 days): ") + percent(*consistency) + QLatin1Char('.')
                           : QStringLiteral("Consistency: not enough resolved tasks yet."));
    out.append(QStringLiteral("Streak-earning completions: %1.").arg(repeats));
    // The best day and the last completed task are left out when there is no value, and so is the
    // lane heading when no lanes came back.
    if (best)
        out.append(QStringLiteral("Best focus day: ") + formatDateYear(best->day) + QStringLiteral(" (") +
                   formatDuration(best->focused) + QStringLiteral(")."));
    if (last)
        out.append(QStringLiteral("Last completed: ") + quoted(last->title) + QStringLiteral("  [") + last->id +
                   QStringLiteral("]."));
    if (!lanes.isEmpty()) {
        out.append(QStringLiteral("Today by lane:"));
        for (const auto& lane : lanes)
            out.append(QStringLiteral("  %1: %2/%3").arg(lane.name).arg(lane.done).arg(lane.total));
    }
    co_return lines(out);
}

Task<QString> getTaskProgress(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // Progress is asked for by root id, so any segment of a split task gives the same percentage.
    // The title quoted is that of the segment passed in.
    const double progress = co_await repo->rootTaskProgress(row.rootTaskId);
    co_return quoted(row.title) + QStringLiteral(": ") + percent(progress) + QStringLiteral(" done.");
}

Task<QString> getScheduledLoad(Repo repo, Json args)
{
    DateTime day = DateTime::now();
    // The string is read just to see whether a day was given; requiredDate does the parsing.
    // Without one the present moment stands for today.
    if (optionalString(args, "day"))
        day = requiredDate(args, "day");
    const Duration load = co_await repo->scheduledLoadOn(day);
    const bool over = state::overcommits(load);
    co_return formatDateYear(day) + QStringLiteral(": ") + formatDuration(load) + QStringLiteral(" scheduled") +
        (over ? QStringLiteral(" \u2014 overcommitted") : QString()) + QLatin1Char('.');
}

Task<QString> getChronicallyPushedTasks(Repo repo, Json args)
{
    // The default of 4 is repeated in the tool's schema text, so the two have to change together.
    const int threshold = optionalInt32(args, "threshold").value_or(4);
    const auto pushed = co_await repo->chronicallyPushedCounted(threshold);
    if (pushed.isEmpty())
        co_return QStringLiteral("Nothing chronically pushed.");
    QStringList out;
    out.reserve(pushed.size());
    // The count is put into its literal before the title and id are joined on, so a percent sign
    // in a title is not read as a placeholder.
    for (const auto& [row, moves] : pushed)
        out.append(nameOf(row) + QStringLiteral(" \u2014 %1 reschedules  [").arg(moves) + row.id + QLatin1Char(']'));
    co_return lines(out);
}

Task<QString> getWeekdayPattern(Repo repo, Json args)
{
    // The labels are matched to the ratios by index, so the list has to start with Monday.
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QList<double> ratios = co_await repo->weekdayPattern(row.id);
    QStringList out;
    // Seven days are printed whatever the length of the list. With five ratios Saturday and Sunday
    // show 0%, and an empty list gives 0% throughout.
    for (int i = 0; i < 7; ++i)
        out.append(QString::fromLatin1(kDays[i]) + QStringLiteral(": ") + percent(i < ratios.size() ? ratios[i] : 0.0));
    co_return out.join(QStringLiteral(", "));
}

Task<QString> getOnThisDay(Repo repo, Json)
{
    const QList<TaskBlock> rows = co_await repo->onThisDay();
    if (rows.isEmpty())
        co_return QStringLiteral("Nothing from this day in previous weeks or years.");
    QStringList out;
    for (const TaskBlock& row : rows)
        out.append(nameOf(row) + QStringLiteral(" \u2014 ") + formatDateYear(row.start));
    co_return lines(out);
}

Task<QString> getDailyActivity(Repo repo, Json args)
{
    const int days = optionalInt32(args, "days").value_or(28);
    // The accepted range is 1 to 366, so 0 and 367 are both refused before any history is read.
    if (days < 1)
        throw RpcInvalidParams(quoted(QStringLiteral("days")) + QStringLiteral(" must be at least 1"));
    if (days > kMaxActivityDays)
        throw RpcInvalidParams(quoted(QStringLiteral("days")) + QStringLiteral(" must be at most %1").arg(kMaxActivityDays));
    const auto activity = co_await repo->dailyActivity(days);
    QStringList out;
    for (const auto& day : activity)
        out.append(formatDateYear(day.day) + QStringLiteral(": %1 completed, ").arg(day.completed) +
                   formatDuration(day.focused) + QStringLiteral(" focused"));
    co_return lines(out);
}

} // namespace

Task<TodayFigures> todayFigures(std::shared_ptr<state::TaskRepository> reading, std::shared_ptr<state::InsightTotals> totals)
{
    // The held figures serve only if they exist and belong to today. The values are given by
    // position, so they depend on the member order of TodayFigures. Just the focused time leaves
    // out shared lanes; the four counts are taken as held, and the queries further down do not
    // filter by lane either.
    if (totals)
        if (const auto figures = co_await totals->current(); figures && holdsToday(*figures))
            co_return TodayFigures{figures->onDay, figures->finishedOnDay, figures->missed, figures->waiting,
                                   ownSum(figures->focusedOnDayByLane, co_await reading->database()->run(&sharedLanesIn))};
    // The reading's jobs share one committed state.
    const DateTime today = DateTime::now().dateOnly();
    // The next local midnight, not 24 hours on: a day of a clock change
    // has 23 or 25 hours.
    const DateTime tomorrow = today.addDays(1).dateOnly();
    // The four counts are taken in a single database job. The two day bounds are captured by
    // value, so the job does not depend on this coroutine's locals.
    TodayFigures out = co_await reading->database()->run([today, tomorrow](sql::Executor& e) {
        // The condition is joined into the SQL as it stands and no values are bound, so it must be
        // fixed text like the two below. count(*) without grouping yields exactly one row, which
        // makes front() valid even on an empty table.
        const auto count = [&e](const QString& where) {
            const auto rows = e.select(QStringLiteral("SELECT count(*) FROM \"task_blocks\" WHERE ") + where, {});
            return qsizetype(data::SqlCodec<qint64>::from(rows.front().at(0)));
        };
        TodayFigures c;
        // Unscheduled blocks count as waiting whatever their state. The next query excludes them,
        // so a block is not both waiting and missed.
        c.waiting = count(QStringLiteral("\"deleted\" = 0 AND \"unscheduled\" = 1"));
        c.missed = count(QStringLiteral("\"deleted\" = 0 AND \"state\" = 'missed' AND \"unscheduled\" = 0"));
        // Today's blocks: those that end after its start and start before its
        // end, no earlier than the longest block's length before it.
        const auto rows = e.select(data::overlappingSelect(
            QStringLiteral("\"start\", \"end\", \"state\""), QStringLiteral("\"start\" < ? AND \"end\" > ?"),
            {tomorrow.secondsSinceEpoch() + 1, today.secondsSinceEpoch() - 1}, today.secondsSinceEpoch() - 1));
        for (const auto& r : rows) {
            const DateTime start = data::readColumn<DateTime>(r, QStringLiteral("start"), "task_blocks");
            const DateTime end = data::readColumn<DateTime>(r, QStringLiteral("end"), "task_blocks");
            // The query's bounds are a second wider on each side, and this is the exact test. A
            // block from 23:30 yesterday to 00:30 counts for today, while one that ends at 00:00
            // today or starts at 00:00 tomorrow is fetched but skipped.
            if (!start.isBefore(tomorrow) || !end.isAfter(today))
                continue;
            ++c.onToday;
            // Finished blocks are a subset of those counted just above, so finished cannot exceed
            // onToday.
            if (models::BlockStateX::fromName(data::readColumn<QString>(r, QStringLiteral("state"), "task_blocks")) ==
                models::BlockState::completed)
                ++c.finished;
        }
        return c;
    });
    // The focused time comes from the repository and not from the rows just counted, so it is
    // filled in after the job has returned.
    out.focused = co_await reading->focusedTodayDuration();
    co_return out;
}

// The totals may be null, and in that case an object is made here from the repository's database.
// If the repository is null as well they stay null, which heldInsights accepts.
std::vector<McpTool> buildTavrixInsightsTools(std::shared_ptr<state::TaskRepository> repo,
                                              std::shared_ptr<state::InsightTotals> totals)
{
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    const auto text = [](const char* description) { return schemaProperty("string", QString::fromUtf8(description)); };
    const auto integer = [](const char* description) { return schemaProperty("integer", QString::fromUtf8(description)); };
    std::vector<McpTool> tools;
    tools.push_back(tool("list_stored_files",
                         "List every attachment and voice note across every task, newest task first, with which task "
                         "it belongs to and whether it can still be found on disk.",
                         inputSchema(), &listStoredFiles));
    tools.push_back(tool("detach_file",
                         "Detach a file or voice note from its task \u2014 only the record; the file on disk is left "
                         "alone. Use list_stored_files first to get the exact path.",
                         inputSchema({{"blockId", text("The task id, from list_stored_files.")},
                                      {"path", text("The stored path, from list_stored_files.")}},
                                     {"blockId", "path"}),
                         &detachFile));
    // One set of held totals for every call, following the list of all tasks.
    if (!totals && repo)
        totals = std::make_shared<state::InsightTotals>(repo->database());
    // Put together by hand because this handler needs the totals besides the repository, which the
    // tool lambda has no place for. The closure holds its own shared pointer, so the totals live
    // at least as long as the handler.
    tools.push_back(McpTool{QStringLiteral("get_insights"),
                            QStringLiteral("A deeper set of numbers than get_summary: total and today's focused time, "
                                           "consistency over the last month, how many streak-earning completions, the "
                                           "best focus day, the most recently finished task, and how today split across "
                                           "lanes."),
                            inputSchema(), readHandlerOf(repo, [totals](Repo reading, Json) {
                                return getInsights(std::move(reading), totals);
                            })});
    tools.push_back(tool("get_task_progress",
                         "Aggregate progress across every segment of a task that has been split \u2014 the whole "
                         "thing's completion, not just whichever segment you're looking at.",
                         inputSchema({{"id", text("Any segment's task id.")}}, {"id"}), &getTaskProgress));
    // Nothing is marked as required, so a call without arguments is valid and reports on today.
    tools.push_back(tool("get_scheduled_load", "Total scheduled time on a given day, and whether it counts as overcommitted.",
                         inputSchema({{"day", text("ISO 8601 date. Defaults to today.")}}), &getScheduledLoad));
    tools.push_back(tool("get_chronically_pushed_tasks",
                         "List unresolved tasks that have been rescheduled enough times to be worth asking about.",
                         inputSchema({{"threshold", integer("Minimum number of reschedules to count. Defaults to 4.")}}),
                         &getChronicallyPushedTasks));
    tools.push_back(tool("get_weekday_pattern",
                         "Completion rate per weekday for a repeating or duplicated task \u2014 which days actually get "
                         "kept, not just the streak length.",
                         inputSchema({{"id", text("The task id.")}}, {"id"}), &getWeekdayPattern));
    tools.push_back(tool("get_on_this_day",
                         "Completed tasks from a year ago today, or whole weeks back on the same weekday \u2014 a small "
                         "\"remember this?\" rather than a full history search.",
                         inputSchema(), &getOnThisDay));
    // The default of 28 is written here and again in getDailyActivity. The upper limit is not in
    // the schema, so a client learns of it from the error.
    tools.push_back(tool("get_daily_activity", "Completions and focused time per day over a recent window, oldest first.",
                         inputSchema({{"days", integer("How many days back to include. Defaults to 28.")}}),
                         &getDailyActivity));
    return tools;
}

} // namespace tavrin::mcp
