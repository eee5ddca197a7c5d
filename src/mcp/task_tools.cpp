/*
 * Implements the task tools offered to MCP clients: the handlers read JSON arguments, work through
 * the shared TaskRepository and answer with plain text. buildTaskTools and buildSummaryTool pair
 * the handlers with their schemas. Tools that change an existing task load it with requireBlock
 * first, and the bracketed ids in one reply are what a client passes to the next call. Refused
 * arguments leave as RpcInvalidParams, which the server sends back as a failed tool result.
 * Handlers are coroutines that take the repository and arguments by value, so both outlive their
 * suspensions.
 */
#include "mcp/task_tools.h"

#include "mcp/tavrix_insights_tools.h"

#include "data/app_database.h"
#include "data/indexes.h"
#include "data/table_ops.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_imports.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using models::BlockState;
using models::TaskPriority;
using Repo = std::shared_ptr<state::TaskRepository>;

const QString kDash = QStringLiteral(" \u2014 ");
const QString kDot = QStringLiteral(" \u00b7 ");

// This one list feeds both the schema's enum and the check in optionalState, so a state missing
// here can neither be offered nor accepted. Its order is the order clients see.
const QList<BlockState>& allStates()
{
    static const QList<BlockState> states = {BlockState::upcoming,  BlockState::active,  BlockState::completed,
                                             BlockState::missed,    BlockState::partial, BlockState::cancelled};
    return states;
}

template <typename E>
QStringList namesOf(const QList<E>& values)
{
    QStringList out;
    for (E v : values)
        out.append(models::toName(v));
    return out;
}

// None means no state filter. The comparison is exact, so a different letter case is refused, and
// the refusal lists the accepted names so that the client can try again.
std::optional<BlockState> optionalState(const Json& args)
{
    const auto text = optionalString(args, "state");
    if (!text)
        return std::nullopt;
    for (BlockState s : allStates()) {
        if (models::toName(s) == *text)
            return s;
    }
    throw RpcInvalidParams(quoted(QStringLiteral("state")) + QStringLiteral(" must be one of: ") +
                           namesOf(allStates()).join(QStringLiteral(", ")));
}

QString stateName(const TaskBlock& row)
{
    return models::toName(models::TaskBlockX::blockState(row));
}

QString priorityName(const TaskBlock& row)
{
    return models::toName(models::TaskBlockX::taskPriority(row));
}

// The row as stored now, or the one in hand when it is gone meanwhile.
Task<TaskBlock> readBack(Repo repo, TaskBlock fallback)
{
    // fallback is a by-value parameter, so it is still there after the wait.
    auto row = co_await repo->database()->getBlock(fallback.id);
    co_return row ? std::move(*row) : std::move(fallback);
}

Json priorityEnum(const QString& description)
{
    return schemaEnum({QStringLiteral("none"), QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")},
                      description);
}

// ---- list_tasks ----

Task<QString> listTasks(Repo repo, Json args)
{
    // Without the argument the timeline is listed; false switches to the tray, which takes its own
    // path below because it is sorted and filtered in code.
    const bool scheduled = optionalBool(args, "scheduled").value_or(true);
    const qint64 limit = optionalInt(args, "limit").value_or(50);
    // SQLite reads a negative LIMIT as no limit at all, so such values must be stopped here; 0 is
    // refused too.
    if (limit < 1)
        throw RpcInvalidParams(QStringLiteral("limit must be at least 1"));
    const auto from = optionalDate(args, "from");
    const auto to = optionalDate(args, "to");
    const auto state = optionalState(args);

    // Only the rows shown are read whole.
    const auto [tasks, rows] = co_await repo->database()->run([scheduled, from, to, state, limit](sql::Executor& e) {
        // Stored times are whole seconds, so the inclusive bounds are exact
        // in whole seconds too.
        const auto floorSeconds = [](qint64 us) { return us / 1000000 - (us % 1000000 < 0 ? 1 : 0); };
        // The constant term keeps the joined conditions valid SQL when neither bound is given.
        // Each further term has one placeholder, and args, which hides the JSON arguments here,
        // must list the values in the same order.
        QStringList where{QStringLiteral("1")};
        QList<sql::Value> args;
        // Negating twice turns the floor into a ceiling. A from of 10.5 s gives -10500000
        // microseconds, floored to -11, so the bound is 11: a task ending at second 10 is out and
        // one ending at 11 is in.
        if (from) {
            where << QStringLiteral("\"end\" >= ?");
            args << -floorSeconds(-from->microsecondsSinceEpoch());
        }
        // Here the plain floor is right: a to of 10.5 s becomes 10, and a task starting at second
        // 11 stays out. Together the two terms select overlap, so a range of 09:00 to 12:00 also
        // matches a task from 08:00 to 10:00.
        if (to) {
            where << QStringLiteral("\"start\" <= ?");
            args << floorSeconds(to->microsecondsSinceEpoch());
        }
        // Puts the shared range conditions before the caller's own terms and joins the values in
        // that same order, so that the placeholders line up.
        const auto query = [&](const QString& columns, QStringList terms, QList<sql::Value> values, bool ordered = true) {
            terms.prepend(where.join(QStringLiteral(" AND ")));
            const QString conditions = terms.join(QStringLiteral(" AND "));
            values = args + values;
            return from ? data::overlappingSelect(columns, conditions, values, from->secondsSinceEpoch(), !scheduled)
                        : sql::Statement{QStringLiteral("SELECT ") + columns +
                                             QStringLiteral(" FROM \"task_blocks\" WHERE \"deleted\" = 0 AND "
                                                            "\"unscheduled\" = %1 AND ")
                                                 .arg(scheduled ? 0 : 1) +
                                             conditions + (ordered ? QStringLiteral(" ORDER BY \"start\", rowid") : QString()),
                                         values};
        };
        // Both branches fill the same two results: the ids to show, in final order and no more
        // than limit, and the count of all matches, which the closing line of the reply needs.
        QList<sql::Value> shownIds;
        qsizetype total = 0;
        if (scheduled) {
            // Counted from the indexes; only the rows shown are read, in
            // start order. With a state asked for, counted per stored state
            // (from the index of states alone when there is no start bound).
            const auto showFirst = [&](const QStringList& terms, const QList<sql::Value>& values) {
                sql::Statement shown = query(QStringLiteral("\"id\", \"start\""), terms, values);
                // LIMIT is the last placeholder in the text, so its value has to be appended last
                // as well. Reading just id and start here leaves the other columns to the later
                // fetch by id.
                shown.sql += QStringLiteral(" LIMIT ?");
                shown.args << limit;
                for (const auto& r : e.select(shown))
                    shownIds.append(data::readColumn<QString>(r, QStringLiteral("id"), "task_blocks"));
            };
            if (!from && !state) {
                // Every state counts: the live rows less the tray's, each a
                // count of an index range, with no state read at all.
                const QString terms = where.join(QStringLiteral(" AND "));
                // The same conditions appear in both counts, so their values are bound twice. With
                // 120 live rows of which 20 are in the tray, the result is 100.
                const sql::Statement all{
                    QStringLiteral("SELECT (SELECT count(*) FROM \"task_blocks\" INDEXED BY \"task_blocks_live_by_start\" "
                                   "WHERE \"deleted\" = 0 AND %1) - (SELECT count(*) FROM \"task_blocks\" INDEXED BY "
                                   "\"task_blocks_tray\" WHERE \"deleted\" = 0 AND \"unscheduled\" = 1 AND %1)")
                        .arg(terms),
                    args + args};
                // A select of two counts without a FROM of its own yields exactly one row, so
                // front() is valid even for an empty table.
                total = qsizetype(std::get<qint64>(e.select(all).front().at(0)));
                if (total > 0)
                    showFirst({}, {});
            } else {
                sql::Statement counts;
                if (from) {
                    const sql::Statement states = query(QStringLiteral("\"start\", \"state\""), {}, {}, false);
                    counts = {QStringLiteral("SELECT \"state\", count(*) AS \"n\" FROM (") + states.sql +
                                  QStringLiteral(") GROUP BY \"state\""),
                              states.args};
                } else {
                    // INDEXED BY makes SQLite refuse the statement when the named index is gone or
                    // cannot be used, so a change to task_blocks_state has to be matched here. The
                    // same holds for the two indexes named above.
                    counts = {QStringLiteral("SELECT \"state\", count(*) AS \"n\" FROM \"task_blocks\" INDEXED BY "
                                             "\"task_blocks_state\" WHERE \"deleted\" = 0 AND \"unscheduled\" = 0 AND ") +
                                  where.join(QStringLiteral(" AND ")) + QStringLiteral(" GROUP BY \"state\""),
                              args};
                }
                // kept collects the stored state names that count. A name is compared after
                // fromName has read it, so different stored texts that it maps to the asked state
                // are all kept and added to total.
                json::Json kept = json::Json::array();
                for (const auto& r : e.select(counts)) {
                    const QString name = data::readColumn<QString>(r, QStringLiteral("state"), "task_blocks");
                    if (state && models::BlockStateX::fromName(name) != *state)
                        continue;
                    kept.push_back(name.toStdString());
                    total += qsizetype(data::readColumn<qint64>(r, QStringLiteral("n"), "task_blocks"));
                }
                // The names go in as one JSON array bound to one placeholder and unpacked by
                // json_each, so the statement text does not depend on how many there are. Nothing
                // kept means no matches, and the row query is skipped.
                if (!kept.empty())
                    showFirst({QStringLiteral("\"state\" IN (SELECT \"value\" FROM json_each(?))")}, {json::writeQ(kept)});
            }
        } else {
            struct Listed {
                QString id;
                DateTime start, createdAt;
            };
            QList<Listed> listed;
            // No LIMIT here: the state check and the sorting happen afterwards, so a limit in the
            // statement could drop rows that belong in the answer.
            for (const auto& r : e.select(query(QStringLiteral("\"id\", \"start\", \"created_at\", \"state\""), {}, {}))) {
                if (state && models::BlockStateX::fromName(data::readColumn<QString>(r, QStringLiteral("state"), "task_blocks")) != *state)
                    continue;
                listed.append({data::readColumn<QString>(r, QStringLiteral("id"), "task_blocks"),
                               data::readColumn<DateTime>(r, QStringLiteral("start"), "task_blocks"),
                               data::readColumn<DateTime>(r, QStringLiteral("created_at"), "task_blocks")});
            }
            // The tray's own order first, so that equal starts keep it.
            std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.createdAt < b.createdAt; });
            // A stable second sort makes start the main key and createdAt the tie-break. Given A
            // (start 9, created 2), B (start 9, created 1) and C (start 8, created 3), the first
            // sort gives B, A, C and this one C, B, A.
            std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.start < b.start; });
            total = listed.size();
            for (qsizetype i = 0; i < listed.size() && i < limit; ++i)
                shownIds.append(listed[i].id);
        }
        // A select by a set of ids promises no order, so the rows go into a hash and are picked
        // out again in the order of shownIds.
        QHash<QString, TaskBlock> byId;
        if (!shownIds.isEmpty())
            for (auto& row : data::selectRows<TaskBlock>(e, sql::isIn(sql::col(u"id"), shownIds)))
                byId.insert(row.id, std::move(row));
        QList<TaskBlock> shown;
        for (const auto& id : shownIds)
            shown.append(byId.value(std::get<QString>(id)));
        return std::pair{total, shown};
    });
    // tasks is the count of all matches, not a list.
    if (tasks == 0)
        co_return QStringLiteral("No tasks match.");
    QStringList lines;
    const qsizetype shown = rows.size();
    for (const TaskBlock& row : rows)
        lines.append(describeTask(row, scheduled));
    // With 73 matches and a limit of 50 this adds a line saying that 23 more exist.
    if (tasks > shown)
        lines.append(QStringLiteral("\u2026 and %1 more (raise limit to see them).").arg(tasks - shown));
    co_return lines.join(QLatin1Char('\n'));
}

// ---- search_tasks ----

Task<QString> searchTasks(Repo repo, Json args)
{
    const QString query = requiredString(args, "query");
    const qint64 limit = optionalCount(args, "limit").value_or(20);
    // Only the rows shown are read whole; the rest are counted.
    const auto found = co_await state::searchFirst(repo, query, qsizetype(limit));
    if (found.total == 0)
        co_return QStringLiteral("Nothing matches ") + quoted(query) + QStringLiteral(".");
    QStringList lines;
    // Results can mix timeline and tray, so each row decides for itself whether its time is shown.
    for (const TaskBlock& row : found.tasks)
        lines.append(describeTask(row, !row.unscheduled));
    if (found.total > found.tasks.size())
        lines.append(QStringLiteral("\u2026 and %1 more.").arg(found.total - found.tasks.size()));
    co_return lines.join(QLatin1Char('\n'));
}

// ---- get_task ----

Task<QString> getTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    QString out;
    const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };

    line((row.title.isEmpty() ? QStringLiteral("(untitled)") : row.title) + QStringLiteral("  [") + row.id +
         QStringLiteral("]"));
    // start and end are plain fields that exist on tray rows too, so the flag decides whether they
    // are shown.
    if (row.unscheduled)
        line(QStringLiteral("Not yet scheduled."));
    else
        line(models::formatDateYear(row.start) + kDot + models::formatTimeRange(row.start, row.end) +
             QStringLiteral(" (") + models::formatDuration(row.end - row.start) + QStringLiteral(")"));
    line(QStringLiteral("State: ") + stateName(row) + QStringLiteral(" \u00b7 Priority: ") + priorityName(row));
    if (row.dueAt)
        line(QStringLiteral("Due: ") + models::formatDateYear(*row.dueAt));
    if (row.rating)
        line(QStringLiteral("Rating: ") + QString::number(*row.rating) + QStringLiteral("\u2605"));
    // An empty text counts as absent, here and for parentId and externalSource below.
    if (row.icon && !row.icon->isEmpty())
        line(QStringLiteral("Icon: ") + *row.icon);
    if (row.neverExpires)
        line(QStringLiteral("Landmark (never marked missed by the passage of time)."));
    if (const QStringList tags = models::TaskBlockX::tags(row); !tags.isEmpty())
        line(QStringLiteral("Tags: ") + tags.join(QStringLiteral(", ")));
    if (const auto properties = models::TaskBlockX::properties(row); !properties.isEmpty()) {
        QStringList pairs;
        for (const auto& p : properties)
            pairs.append(p.name + QLatin1Char('=') + p.value);
        line(QStringLiteral("Fields: ") + pairs.join(QStringLiteral(", ")));
    }
    if (row.parentId && !row.parentId->isEmpty())
        line(QStringLiteral("Sub-task of [") + *row.parentId + QStringLiteral("]."));
    if (row.externalSource && !row.externalSource->isEmpty())
        line(QStringLiteral("Imported from ") + *row.externalSource + QStringLiteral("."));
    // Notes are trimmed first, so a description of blanks alone adds no heading.
    if (const QString notes = row.description.trimmed(); !notes.isEmpty()) {
        line(QStringLiteral("Notes:"));
        line(notes);
    }
    if (const auto items = models::TaskBlockX::checklist(row); !items.isEmpty()) {
        line(QStringLiteral("Checklist:"));
        for (const auto& item : items)
            line(QStringLiteral("  [") + (item.done ? QStringLiteral("x") : QStringLiteral(" ")) + QStringLiteral("] ") +
                 item.text);
    }
    // Cuts the newline after the last line and any blanks before it. The test for zero comes first
    // so that out[end - 1] is never read at -1.
    qsizetype end = out.size();
    while (end > 0 && out[end - 1].isSpace())
        --end;
    out.truncate(end);
    co_return out;
}

// ---- create_task ----

Task<QString> createTask(Repo repo, Json args)
{
    const QString title = requiredString(args, "title");
    const auto start = optionalDate(args, "start");
    auto end = optionalDate(args, "end");
    // The checks on the time come before the first write, so a bad range creates nothing.
    if (end && !start)
        throw RpcInvalidParams(QStringLiteral("An end without a start is ambiguous \u2014 give both, or neither."));
    TaskBlock created;
    if (start) {
        // A start of 09:00 alone gives 09:00 to 10:00, as the tool's description promises.
        if (!end)
            end = *start + Duration::fromHours(1);
        if (!end->isAfter(*start))
            throw RpcInvalidParams(QStringLiteral("end must be after start"));
        state::NewBlock options;
        options.title = title;
        created = co_await repo->createBlock(*start, *end, options);
    } else {
        created = co_await repo->createUnscheduled(title);
    }
    // From here on the task exists: a later refusal leaves it in place.
    bool edited = false;
    // A new task needs no write for empty notes, so they are skipped and edited stays false.
    if (const auto notes = optionalString(args, "notes"); notes && !notes->isEmpty()) {
        co_await repo->setDescription(created.id, *notes);
        edited = true;
    }
    if (const auto priority = optionalPriority(args)) {
        co_await repo->setPriority(created.id, *priority);
        edited = true;
    }
    // The created row is the stored one unless an edit followed.
    const TaskBlock row = edited ? co_await readBack(repo, created) : created;
    co_return QStringLiteral("Created: ") + describeTask(row, start.has_value());
}

// ---- update_task ----

Task<QString> updateTask(Repo repo, Json args)
{
    // row is the task before any edit. It supplies the id and the missing half of a new time
    // range; the reply is built from a fresh read at the end.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // These hold the words for the reply. Fields are written one after the other as separate
    // calls, in the order title, time, notes, priority.
    QStringList changed, refused;
    if (const auto title = optionalString(args, "title")) {
        co_await repo->setTitle(row.id, *title);
        changed.append(QStringLiteral("title"));
    }
    const auto start = optionalDate(args, "start");
    const auto end = optionalDate(args, "end");
    // The side not given keeps its stored value. For a task from 09:00 to 10:00, start 09:30
    // shortens it to 09:30 to 10:00, while start 10:30 alone is refused because the end would come
    // first.
    if (start || end) {
        const DateTime s = start.value_or(row.start);
        const DateTime e = end.value_or(row.end);
        if (!e.isAfter(s))
            throw RpcInvalidParams(QStringLiteral("end must be after start"));
        // A move that does not happen is no exception here: the time goes into refused and the
        // remaining fields are still handled.
        const auto moved = co_await repo->resizeBlock(row.id, s, e);
        if (moved)
            changed.append(QStringLiteral("time"));
        else
            refused.append(QStringLiteral("time (every lane already has a task then)"));
    }
    // Unlike in createTask, an empty text is written as well, because here it replaces notes that
    // may exist.
    if (const auto notes = optionalString(args, "notes")) {
        co_await repo->setDescription(row.id, *notes);
        changed.append(QStringLiteral("notes"));
    }
    if (const auto priority = optionalPriority(args)) {
        co_await repo->setPriority(row.id, *priority);
        changed.append(QStringLiteral("priority"));
    }
    // A refused time counts as an attempt, so this fires only when none of the five fields was
    // given.
    if (changed.isEmpty() && refused.isEmpty())
        throw RpcInvalidParams(
            QStringLiteral("Nothing to change \u2014 pass at least one of title, start, end, notes or priority."));
    const TaskBlock now = co_await readBack(repo, row);
    const QString line = describeTask(now, !now.unscheduled);
    // Only a refused time can end up here, and the text starts with its own space so that it fits
    // after either sentence below.
    const QString suffix =
        refused.isEmpty() ? QString() : QStringLiteral(" Not changed: ") + refused.join(QStringLiteral(", ")) + QStringLiteral(".");
    if (!changed.isEmpty())
        co_return QStringLiteral("Updated ") + changed.join(QStringLiteral(", ")) + QStringLiteral(": ") + line + suffix;
    co_return QStringLiteral("Nothing updated.") + suffix + QLatin1Char(' ') + line;
}

// ---- complete_task, delete_task ----

Task<QString> completeTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    if (optionalBool(args, "reopen").value_or(false)) {
        co_await repo->reopen(row.id);
        co_return QStringLiteral("Reopened ") + quoted(row.title) + QStringLiteral(".");
    }
    co_await repo->complete(row.id);
    co_return QStringLiteral("Completed ") + quoted(row.title) + QStringLiteral(".");
}

Task<QString> deleteTask(Repo repo, Json args)
{
    // The title in the reply comes from this row, read before the delete.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->deleteBlock(row.id);
    co_return QStringLiteral("Deleted ") + quoted(row.title) + QStringLiteral(".");
}

// ---- set_checklist ----

Task<QString> setChecklist(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // The whole list is checked before anything is written, so one bad step leaves the old
    // checklist as it was.
    QList<models::ChecklistItem> list = checklistSteps(args);
    // Counted now because the list is moved away in the next call.
    const auto count = list.size();
    co_await repo->setChecklist(row.id, std::move(list));
    co_return QStringLiteral("Set ") + plural(count, QStringLiteral("step")) + QStringLiteral(" on ") + quoted(row.title) +
        QStringLiteral(".");
}

// ---- get_summary ----

Task<QString> summary(Repo repo, std::shared_ptr<state::InsightTotals> totals)
{
    // The names bind by position, so their order has to follow the fields that todayFigures
    // returns.
    const auto [onToday, finished, missed, waiting, focused] = co_await todayFigures(repo, totals);
    QStringList lines;
    lines.append(QStringLiteral("Today: ") + plural(onToday, QStringLiteral("task")) + QStringLiteral(" scheduled, ") +
                 QString::number(finished) + QStringLiteral(" finished."));
    // Zero counts are left out here and below, while the lines for today and for focus time appear
    // even at zero.
    if (missed > 0)
        lines.append(QStringLiteral("Missed and not reopened: %1.").arg(missed));
    if (waiting > 0)
        lines.append(QStringLiteral("Waiting without a time: %1.").arg(waiting));
    lines.append(QStringLiteral("Focused today: ") + models::formatDuration(focused) + QStringLiteral("."));
    co_return lines.join(QLatin1Char('\n'));
}

} // namespace

// Gives one line with title, time, state, priority and the id in brackets, leaving the priority
// out when it is none. Passing showTime as false prints "no time yet" even for a scheduled block,
// so it should be false only for tray rows.
QString describeTask(const TaskBlock& block, bool showTime)
{
    const QString title = block.title.trimmed();
    QString out = (title.isEmpty() ? QStringLiteral("(untitled)") : title) + kDash;
    if (showTime && !block.unscheduled)
        out += models::formatDateYear(block.start) + QLatin1Char(' ') + models::formatTimeRange(block.start, block.end);
    else
        out += QStringLiteral("no time yet");
    out += kDot + stateName(block);
    if (models::TaskBlockX::taskPriority(block) != TaskPriority::none)
        out += kDot + priorityName(block);
    return out + QStringLiteral("  [") + block.id + QStringLiteral("]");
}

// The id joins the current microsecond and the index, as in "1700000000000000-2". The index keeps
// steps apart that are made within the same microsecond, so items of one list need different
// indexes.
models::ChecklistItem newChecklistItem(QString text, qsizetype index)
{
    models::ChecklistItem item;
    item.id = QString::number(DateTime::now().microsecondsSinceEpoch()) + QLatin1Char('-') + QString::number(index);
    item.text = std::move(text);
    return item;
}

// Steps are handled in the order given and the first bad one throws, so callers get a complete
// list or none. An empty array is accepted and gives an empty list.
QList<models::ChecklistItem> checklistSteps(const Json& args)
{
    const Json* items = json::member(args, "items");
    if (!items || !items->is_array())
        throw RpcInvalidParams(QStringLiteral("items must be an array"));
    QList<models::ChecklistItem> list;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const Json& element = (*items)[i];
        if (!element.is_object())
            throw RpcInvalidParams(QStringLiteral("items[%1] must be an object").arg(i));
        const auto text = json::stringAt(element, "text");
        if (!text || text->trimmed().isEmpty())
            throw RpcInvalidParams(QStringLiteral("items[%1] needs a non-empty ").arg(i) + quoted(QStringLiteral("text")));
        // Ids are made anew on each call, so replacing a checklist does not carry over the ids of
        // the old steps.
        models::ChecklistItem item = newChecklistItem(text->trimmed(), qsizetype(i));
        // Only the boolean ticks a step; the text "true" does not.
        item.done = json::boolAt(element, "done").value_or(false);
        list.append(std::move(item));
    }
    return list;
}

// The schema mirrors checklistSteps: text is required, while done may be missing and then counts
// as false. Because the outer type is "array", the step schema ends up under "items".
Json checklistStepsProperty()
{
    Json step = inputSchema({{"text", schemaProperty("string", QStringLiteral("What the step says."))},
                             {"done", schemaProperty("boolean", QStringLiteral("Whether it is already ticked."))}},
                            {"text"});
    return schemaProperty("array", QStringLiteral("The steps, in order."), std::move(step));
}

// Tools are listed to clients in the order added here. The schemas only tell clients what to send;
// McpServer does not check arguments against them, so limits and required fields have to be
// enforced in the handlers too. Names carry meaning as well, since McpToolHints derives the
// annotations from them.
std::vector<McpTool> buildTaskTools(std::shared_ptr<state::TaskRepository> repo)
{
    std::vector<McpTool> tools;
    // The defaults in these descriptions are text only: 50 has to match the value in listTasks,
    // and so does true for scheduled.
    tools.push_back(
        {QStringLiteral("list_tasks"),
         QStringLiteral("List tasks on the timeline, optionally within a date range or filtered by state. Use this to "
                        "see what is planned before scheduling anything new, to answer \"what am I doing today\", or "
                        "to find a task id needed by another tool. For tasks with no date yet, pass scheduled=false."),
         inputSchema({{"from", schemaProperty("string", QStringLiteral("Start of the range, ISO 8601 local time (e.g. "
                                                                       "2026-08-17T00:00:00). Omit for no lower bound."))},
                      {"to", schemaProperty("string", QStringLiteral("End of the range, ISO 8601 local time. Omit for "
                                                                     "no upper bound."))},
                      {"state", schemaEnum(namesOf(allStates()), QStringLiteral("Only tasks in this state."))},
                      {"scheduled", schemaProperty("boolean", QStringLiteral("true (default) for tasks placed on the "
                                                                             "timeline, false for the tray of tasks "
                                                                             "written down but not yet given a time."))},
                      {"limit", schemaProperty("integer", QStringLiteral("Maximum tasks to return. Defaults to 50."))}}),
         readHandlerOf(repo, &listTasks)});
    // Handlers that only read are wrapped by readHandlerOf, those that write by handlerOf.
    tools.push_back(
        {QStringLiteral("search_tasks"),
         QStringLiteral("Find tasks whose title or notes match a search term. Tolerates small typos. Use this when the "
                        "user refers to a task by name rather than by date."),
         inputSchema({{"query", schemaProperty("string", QStringLiteral("Text to look for."))},
                      {"limit", schemaProperty("integer", QStringLiteral("Maximum results. Defaults to 20."))}},
                     {"query"}),
         readHandlerOf(repo, &searchTasks)});
    tools.push_back({QStringLiteral("get_task"),
                     QStringLiteral("Read one task in full: its times, state, notes, and checklist. Use after "
                                    "list_tasks or search_tasks when the details matter."),
                     inputSchema({{"id", idProperty()}}, {"id"}), readHandlerOf(repo, &getTask)});
    tools.push_back(
        {QStringLiteral("create_task"),
         QStringLiteral("Add a task. Give start and end to place it on the timeline, or omit both to put it in the "
                        "tray for scheduling later. Check list_tasks first if you need to avoid clashing with "
                        "something already planned."),
         inputSchema({{"title", schemaProperty("string", QStringLiteral("What the task is called."))},
                      {"start", schemaProperty("string", QStringLiteral("ISO 8601 local start (e.g. "
                                                                        "2026-08-17T09:00:00). Omit along with end to "
                                                                        "leave the task unscheduled."))},
                      {"end", schemaProperty("string", QStringLiteral("ISO 8601 local end. If start is given and end "
                                                                      "is not, the task runs one hour."))},
                      {"notes", schemaProperty("string", QStringLiteral("Optional body text for the task."))},
                      {"priority", priorityEnum(QStringLiteral("Optional priority."))}},
                     {"title"}),
         handlerOf(repo, &createTask)});
    // "update" is in none of the verb lists of McpToolHints, so clients are told the tool is
    // neither read-only, destructive nor idempotent.
    tools.push_back(
        {QStringLiteral("update_task"),
         QStringLiteral("Change an existing task. Only the fields you pass are touched, so this is safe for a single "
                        "edit such as moving a time or raising a priority."),
         inputSchema({{"id", idProperty()},
                      {"title", schemaProperty("string", QStringLiteral("New title."))},
                      {"start", schemaProperty("string", QStringLiteral("New ISO 8601 local start."))},
                      {"end", schemaProperty("string", QStringLiteral("New ISO 8601 local end."))},
                      {"notes", schemaProperty("string", QStringLiteral("Replacement body text."))},
                      {"priority", priorityEnum(QStringLiteral("New priority."))}},
                     {"id"}),
         handlerOf(repo, &updateTask)});
    tools.push_back(
        {QStringLiteral("complete_task"), QStringLiteral("Mark a task finished. Use reopen=true to undo that."),
         inputSchema({{"id", idProperty()},
                      {"reopen", schemaProperty("boolean", QStringLiteral("true to move a finished task back to upcoming."))}},
                     {"id"}),
         handlerOf(repo, &completeTask)});
    tools.push_back({QStringLiteral("delete_task"),
                     QStringLiteral("Remove a task. This is reversible from the app's undo, but ask the person first "
                                    "unless they clearly asked for the deletion."),
                     inputSchema({{"id", idProperty()}}, {"id"}), handlerOf(repo, &deleteTask)});
    // Both id and items are required, so emptying a checklist takes an explicit empty array.
    tools.push_back(
        {QStringLiteral("set_checklist"),
         QStringLiteral("Replace a task's checklist with the given steps. Read the task first with get_task if you "
                        "mean to add to an existing list rather than overwrite it."),
         inputSchema({{"id", idProperty()},
                      {"items", checklistStepsProperty()}},
                     {"id", "items"}),
         handlerOf(repo, &setChecklist)});
    return tools;
}

// The tool takes no arguments, so the wrapper drops the JSON it is given. The lambda holds its own
// share of totals, which keeps the object alive as long as the tool exists and lets later calls
// use the same one.
McpTool buildSummaryTool(std::shared_ptr<state::TaskRepository> repo, std::shared_ptr<state::InsightTotals> totals)
{
    return {QStringLiteral("get_summary"),
            QStringLiteral("A short overview of how things stand: what is on today, what is overdue, and recent focus "
                           "time. Use this to open a planning conversation."),
            inputSchema(), readHandlerOf(std::move(repo), [totals](Repo reading, Json) {
                return summary(std::move(reading), totals);
            })};
}

} // namespace tavrin::mcp
