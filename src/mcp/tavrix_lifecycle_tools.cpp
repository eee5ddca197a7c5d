/*
 * Turns calls of named task tools into repository reads and writes, and answers each with a short
 * English text. The builder at the end pairs a name, a description and an input schema with a
 * coroutine body. A body takes its arguments out of the JSON, usually fetches the task row for its
 * id and title, awaits the repository and builds the reply. Arguments are read and checked before
 * the write, so a rejected call changes nothing. Bad values raise RpcInvalidParams, while a move
 * that finds no room comes back as an ordinary reply. The bodies share the repository, and the two
 * tag listings also share one set of held tag uses.
 */
#include "mcp/tavrix_lifecycle_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/time/formatting.h"
#include "models/tasks/tags_properties.h"
#include "state/read_models/tag_uses.h"
#include "state/repository/task_repository_fields.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using Repo = std::shared_ptr<state::TaskRepository>;

// ---- states ----

Task<QString> markMissed(Repo repo, Json args)
{
    // The JSON arrives by value, here and in the other tool bodies, because a coroutine can
    // outlive the caller's expression; a reference could dangle once the body suspends. The row is
    // fetched before the write, so the reply can name the task by title instead of echoing an id.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->markMissed(row.id);
    co_return QStringLiteral("Marked ") + quoted(row.title) + QStringLiteral(" missed.");
}

// Out-of-range ratios are pulled to the nearest end rather than rejected: 1.7 is stored as 1.0 and
// reported as 100%, and -0.2 becomes 0. The stored ratio keeps its fraction, and only the reply is
// rounded to a whole percent, so 0.125 is stored as it is but reads "13% done".
Task<QString> markPartial(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const double ratio = std::clamp(requiredDouble(args, "ratio"), 0.0, 1.0);
    co_await repo->markPartial(row.id, ratio);
    co_return QStringLiteral("Marked ") + quoted(row.title) + QLatin1Char(' ') +
        QString::number(qint64(std::round(ratio * 100.0))) + QStringLiteral("% done.");
}

// Same shape as markMissed: the title comes from the row read before the state change, which is
// enough since the reply uses nothing that the change touches.
Task<QString> cancelTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->cancel(row.id);
    co_return QStringLiteral("Cancelled ") + quoted(row.title) + QStringLiteral(".");
}

// ---- the trash ----

Task<QString> listTrash(Repo repo, Json args)
{
    // The fallback of 50 is also promised in the schema text of list_trash, so the two have to
    // change together. A limit of zero or less is refused, which keeps the loop below from
    // producing an empty reply.
    const qint64 limit = optionalInt(args, "limit").value_or(50);
    if (limit < 1)
        throw RpcInvalidParams(QStringLiteral("limit must be at least 1"));
    // Newest deletion first.
    const QList<TaskBlock> trash = co_await repo->database()->getDeletedBlocks();
    // Answered separately, because joining no lines would give the client an empty text instead of
    // a statement that nothing is there.
    if (trash.isEmpty())
        co_return QStringLiteral("Trash is empty.");
    // The minimum is taken in 64 bits before narrowing, so a huge limit cannot wrap; the result is
    // at most the list's own size and serves as a loop bound for indexing.
    const qsizetype shown = qsizetype(std::min<qint64>(limit, trash.size()));
    QStringList out;
    for (qsizetype i = 0; i < shown; ++i)
        out.append(shortTaskLine(trash[i]));
    // Says how much was cut off, so the client does not take a shortened list for the whole trash.
    // With 53 deleted tasks and the default limit, 50 lines are followed by "… and 3 more."
    if (trash.size() > shown)
        out.append(QStringLiteral("\u2026 and %1 more.").arg(trash.size() - shown));
    co_return lines(out);
}

// Fetches the row for tools that may act on trashed tasks alone. An unknown id and the id of a
// live task are refused with the same message, as neither is in the trash. The arguments come by
// reference here, unlike in the tool bodies, which holds because both callers await the result at
// once while their own frames keep the JSON alive.
Task<TaskBlock> requireTrashed(Repo repo, const Json& args)
{
    const QString id = requiredString(args, "id");
    auto row = co_await repo->database()->getBlock(id);
    if (!row || !row->deleted)
        throw RpcInvalidParams(QStringLiteral("No deleted task with id ") + quoted(id) +
                               QStringLiteral(". Use list_trash to find one."));
    // Moved out of the optional, which is local and not used again; without the explicit move,
    // dereferencing it would copy the whole row.
    co_return std::move(*row);
}

// Going through requireTrashed means that restoring a live task is an error reply, not a silent
// success.
Task<QString> restoreTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireTrashed(repo, args);
    co_await repo->restoreBlock(row.id);
    co_return QStringLiteral("Restored ") + quoted(row.title) + QStringLiteral(".");
}

// The trashed check comes first because the delete below goes by id alone and cannot be taken
// back; a live task has to be deleted to the trash before it can be purged.
Task<QString> purgeTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireTrashed(repo, args);
    // Straight to the table: the focus timer's discard leaves trashed rows
    // alone, and this one is trashed by definition.
    co_await repo->database()->hardDeleteBlock(row.id);
    co_return QStringLiteral("Permanently removed ") + quoted(row.title) + QStringLiteral(".");
}

// The rows are read for their number, which has to be taken before the trash is emptied, since
// afterwards there is nothing left to count. The unnamed JSON parameter is there so the signature
// matches the other bodies.
Task<QString> emptyTrash(Repo repo, Json)
{
    const QList<TaskBlock> trash = co_await repo->database()->getDeletedBlocks();
    if (trash.isEmpty())
        co_return QStringLiteral("Trash is already empty.");
    co_await repo->emptyTrash();
    co_return QStringLiteral("Emptied the trash \u2014 ") + plural(trash.size(), QStringLiteral("task")) +
        QStringLiteral(" gone for good.");
}

// ---- bulk edits and groups ----
// Replies count the ids given; the undo labels count the rows found.

Task<QString> bulkDelete(Repo repo, Json args)
{
    // Ids are not looked up one by one as in the single-task tools. If three ids are sent and one
    // matches nothing, the reply still says three tasks.
    const QStringList ids = requiredIdList(args);
    co_await repo->deleteBlocks(ids);
    co_return QStringLiteral("Deleted ") + plural(ids.size(), QStringLiteral("task")) + QStringLiteral(".");
}

// The shift is applied to the set as a whole: the repository answers with one yes or no, and the
// reply to a no tells the client that nothing moved. Retrying with the same ids and another shift
// is therefore a sound next step, with no half-moved set to sort out.
Task<QString> bulkMove(Repo repo, Json args)
{
    const QStringList ids = requiredIdList(args);
    const double minutes = requiredDouble(args, "minutes");
    if (!co_await repo->moveMany(ids, shiftOf(minutes)))
        co_return QStringLiteral("Did not move them: at least one would land on another task in its lane at the new "
                                 "time, so nothing moved. Try a different shift.");
    co_return QStringLiteral("Moved ") + plural(ids.size(), QStringLiteral("task")) + QStringLiteral(" by ") +
        minutesText(minutes) + QStringLiteral(".");
}

// The colour is parsed before the write is awaited, so an unusable colour stops the call while all
// the tasks still have their old one.
Task<QString> bulkSetColor(Repo repo, Json args)
{
    const QStringList ids = requiredIdList(args);
    const quint32 color = requiredColor(args);
    co_await repo->setColorMany(ids, color);
    co_return QStringLiteral("Recoloured ") + plural(ids.size(), QStringLiteral("task")) + QStringLiteral(".");
}

// The priority is read from the arguments into the model's enum before any task is written. The
// set of names the client is shown is built separately, in the tool's schema below.
Task<QString> bulkSetPriority(Repo repo, Json args)
{
    const QStringList ids = requiredIdList(args);
    const models::TaskPriority priority = requiredPriority(args);
    co_await repo->setPriorityMany(ids, priority);
    co_return QStringLiteral("Set priority on ") + plural(ids.size(), QStringLiteral("task")) + QStringLiteral(".");
}

// The repository returns the group's id and the reply carries it in brackets. That is the client's
// handle for ungroup_tasks, so dropping it from the text would leave the client without the id it
// needs there.
Task<QString> groupTasks(Repo repo, Json args)
{
    const QStringList ids = requiredIdList(args);
    const QString groupId = co_await repo->groupBlocks(ids);
    co_return QStringLiteral("Grouped ") + plural(ids.size(), QStringLiteral("task")) + QStringLiteral(" [") + groupId +
        QStringLiteral("].");
}

// Takes the group id rather than task ids. It is handed on as given and echoed in the reply,
// without a lookup of the group in this body.
Task<QString> ungroupTasks(Repo repo, Json args)
{
    const QString groupId = requiredString(args, "groupId");
    co_await repo->ungroup(groupId);
    co_return QStringLiteral("Ungrouped [") + groupId + QStringLiteral("].");
}

// ---- one task's attributes ----

Task<QString> setTaskColor(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // The colour is parsed while the call's arguments are evaluated, which is before setColor
    // itself runs; a bad colour therefore throws with the task untouched.
    co_await repo->setColor(row.id, requiredColor(args));
    co_return QStringLiteral("Recoloured ") + quoted(row.title) + QStringLiteral(".");
}

// Sets the flag to the value sent and does not flip it, so repeating the same call gives the same
// result, although the tool's description speaks of toggling.
Task<QString> setTaskFocus(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const bool focus = requiredBool(args, "focus");
    co_await repo->setHighFocus(row.id, focus);
    co_return (focus ? QStringLiteral("Flagged ") : QStringLiteral("Unflagged ")) + quoted(row.title) +
        QStringLiteral(" for deep focus.");
}

// A missing rating is a request to clear, while a rating outside 1 to 5 is an error. So 0 does not
// clear the stars: it is refused just as 6 is.
Task<QString> setTaskRating(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const auto rating = optionalInt(args, "rating");
    if (rating && (*rating < 1 || *rating > 5))
        throw RpcInvalidParams(quoted(QStringLiteral("rating")) + QStringLiteral(" must be between 1 and 5."));
    // Narrowing to int loses nothing, since the check above has already limited the value to 1 to
    // 5. An absent rating is passed on as nullopt, and the same absence picks the "Cleared" reply.
    co_await repo->setRating(row.id, rating ? std::optional<int>(int(*rating)) : std::nullopt);
    if (!rating)
        co_return QStringLiteral("Cleared the rating on ") + quoted(row.title) + QStringLiteral(".");
    co_return QStringLiteral("Rated ") + quoted(row.title) + QLatin1Char(' ') + QString::number(*rating) +
        QStringLiteral("\u2605.");
}

// A refused shift is a normal reply, not an exception: the arguments were valid, and the text
// gives the client something to try next. The refusal differs from bulkMove's. Here it means that
// every lane is taken at the new time, there that a task would land on another in its own lane.
Task<QString> moveTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const double minutes = requiredDouble(args, "minutes");
    if (!co_await repo->moveBlock(row.id, shiftOf(minutes)))
        co_return QStringLiteral("Did not move ") + quoted(row.title) +
            QStringLiteral(": every lane is already taken at that time. Pick another time, or ask the owner to add a "
                           "lane.");
    co_return QStringLiteral("Moved ") + quoted(row.title) + QStringLiteral(" by ") + minutesText(minutes) +
        QStringLiteral(".");
}

// The landmark flag is stored as "never expires". Sending false hands the task back to the
// ordinary missed rule, which is why the reply then calls it a deadline again.
Task<QString> setTaskLandmark(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const bool landmark = requiredBool(args, "landmark");
    co_await repo->setNeverExpires(row.id, landmark);
    co_return quoted(row.title) +
        (landmark ? QStringLiteral(" is now a landmark.") : QStringLiteral(" is a deadline again."));
}

// The icon is passed on as sent, and the reply then counts a missing, empty or blank one as
// cleared. The test for absence has to stand first, as the trimmed text is read through the
// optional.
Task<QString> setTaskIcon(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const auto icon = optionalString(args, "icon");
    co_await repo->setIcon(row.id, icon);
    if (!icon || icon->trimmed().isEmpty())
        co_return QStringLiteral("Cleared the icon on ") + quoted(row.title) + QStringLiteral(".");
    co_return QStringLiteral("Set the icon on ") + quoted(row.title) + QStringLiteral(" to ") + *icon +
        QStringLiteral(".");
}

// An absent date clears the deadline, and nullopt is what carries that to the repository. The
// check on due also guards the dereference in the last reply.
Task<QString> setTaskDueDate(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const auto due = optionalDate(args, "due");
    co_await repo->setDueDate(row.id, due);
    if (!due)
        co_return QStringLiteral("Cleared the deadline on ") + quoted(row.title) + QStringLiteral(".");
    co_return QStringLiteral("Due date for ") + quoted(row.title) + QStringLiteral(" set to ") +
        models::formatDateYear(*due) + QStringLiteral(".");
}

// ---- tags ----

Task<QString> setTaskTags(Repo repo, Json args)
{
    // A missing list is treated as an empty one, and the list sent replaces the old set, so both
    // cases clear the tags. To keep existing tags the client has to send them again or use
    // add_task_tag.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QStringList tags = optionalStringList(args, "tags").value_or(QStringList());
    co_await repo->setTags(row.id, tags);
    if (tags.isEmpty())
        co_return QStringLiteral("Cleared the tags on ") + quoted(row.title) + QStringLiteral(".");
    // The texts as sent, before they are normalised.
    co_return QStringLiteral("Set tags on ") + quoted(row.title) + QStringLiteral(": ") +
        tags.join(QStringLiteral(", ")) + QStringLiteral(".");
}

// Adds to what the task carries, in contrast to setTaskTags. The reply quotes the tag as it was
// typed, which may differ from the normalised form used for matching.
Task<QString> addTaskTag(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QString tag = requiredString(args, "tag");
    co_await repo->addTag(row.id, tag);
    co_return QStringLiteral("Tagged ") + quoted(row.title) + QStringLiteral(" with ") + quoted(tag) +
        QStringLiteral(".");
}

// Does not look whether the row carries the tag, so the reply is worded the same either way.
Task<QString> removeTaskTag(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QString tag = requiredString(args, "tag");
    co_await repo->removeTag(row.id, tag);
    co_return QStringLiteral("Removed the tag ") + quoted(tag) + QStringLiteral(" from ") + quoted(row.title) +
        QStringLiteral(".");
}

// "<name> (<count>)" a line, or the empty sentence.
QString countedNames(const QList<std::pair<int, QString>>& counts, const QString& none)
{
    // The caller supplies the sentence for an empty list, because this helper serves both tags and
    // field names. The order of the pairs is kept, so sorting is the source's job. A pair of 3 and
    // "work" becomes the line "work (3)".
    if (counts.isEmpty())
        return none;
    QStringList out;
    for (const auto& [count, name] : counts)
        out.append(name + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"));
    return lines(out);
}

// The held counts when they can be had, else the store's.
Task<QString> listTagsInUse(Repo repo, std::shared_ptr<state::TagUses> tags)
{
    // There are two ways to end up at the store: no held uses were given at all, or they exist but
    // current() yields nothing at the moment. Both come out as nullopt, so a single test covers
    // them.
    if (const auto held = tags ? co_await tags->current() : std::nullopt)
        co_return countedNames(held->counts, QStringLiteral("No tags in use."));
    co_return countedNames(co_await repo->tagsInUse(), QStringLiteral("No tags in use."));
}

// The held carriers of the tag when they can be had, read by id and kept
// when this state still has the tag on them; else the store's answer.
Task<QList<TaskBlock>> tasksTagged(Repo repo, std::shared_ptr<state::TagUses> tags, QString tag)
{
    // The held index is looked up by normalised tag, so the text from the client has to be
    // normalised the same way or a differently typed tag would miss its entry. A tag that
    // normalises to nothing skips the held uses.
    const QString wanted = models::TaskTag::normalize(tag);
    const auto held = tags && !wanted.isEmpty() ? co_await tags->current() : std::nullopt;
    // The store gets the tag as sent, not the normalised text.
    if (!held)
        co_return co_await repo->tasksTagged(tag);
    // value() gives an empty set for a tag that is not in the index, so an unused tag is answered
    // here without touching the database.
    const QSet<QString> carriers = held->idsByTag.value(wanted);
    if (carriers.isEmpty())
        co_return QList<TaskBlock>{};
    // The tag and the ids are captured by value, so the query owns what it needs and does not
    // depend on locals of this coroutine when it runs.
    co_return co_await repo->database()->run([wanted, ids = QList<sql::Value>(carriers.cbegin(), carriers.cend())](
                                                 sql::Executor& e) {
        // The held ids are only candidates. A task may have been trashed or lost the tag in the
        // state this query reads, so deleted rows are filtered in SQL and the tags of each
        // remaining row are decoded and checked again. Ordering by start and then by rowid gives
        // tasks with the same start a fixed order.
        QList<TaskBlock> out;
        for (TaskBlock& row : data::selectRows<TaskBlock>(
                 e, sql::isIn(sql::col(u"id"), ids) && sql::col(u"deleted") == sql::val(qint64(0)),
                 {sql::OrderTerm{sql::col(u"start"), false}, sql::OrderTerm{sql::raw(QStringLiteral("rowid")), false}}))
            if (models::TaskTag::decode(row.tagsJson).contains(wanted))
                out.append(std::move(row));
        return out;
    });
}

// Lists every match, with no limit as in listTrash. Both pointers are moved because this is their
// last use here, while the tag is copied, being needed again for the empty reply.
Task<QString> listTasksTagged(Repo repo, std::shared_ptr<state::TagUses> tags, Json args)
{
    const QString tag = requiredString(args, "tag");
    const QList<TaskBlock> tasks = co_await tasksTagged(std::move(repo), std::move(tags), tag);
    if (tasks.isEmpty())
        co_return QStringLiteral("No tasks tagged ") + quoted(tag) + QStringLiteral(".");
    QStringList out;
    for (const TaskBlock& task : tasks)
        out.append(shortTaskLine(task));
    co_return lines(out);
}

// ---- free-form fields ----

Task<QString> setTaskProperty(Repo repo, Json args)
{
    // A blank value is a request to remove the field, not a mistake, so it gets its own reply. The
    // test trims first: a value of two spaces is reported as a removal too.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QString name = requiredString(args, "name");
    const QString value = requiredString(args, "value", true);
    co_await repo->setProperty(row.id, name, value);
    if (value.trimmed().isEmpty())
        co_return QStringLiteral("Removed the field ") + quoted(name) + QStringLiteral(" from ") + quoted(row.title) +
            QStringLiteral(".");
    co_return QStringLiteral("Set ") + quoted(name) + QStringLiteral(" to ") + quoted(value) + QStringLiteral(" on ") +
        quoted(row.title) + QStringLiteral(".");
}

Task<QString> removeTaskProperty(Repo repo, Json args)
{
    // The explicit counterpart of setting an empty value; the name is passed on and quoted as
    // sent.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QString name = requiredString(args, "name");
    co_await repo->removeProperty(row.id, name);
    co_return QStringLiteral("Removed the field ") + quoted(name) + QStringLiteral(" from ") + quoted(row.title) +
        QStringLiteral(".");
}

// Reads from the store on each call; unlike the tags, field names have no held counts here.
Task<QString> listPropertiesInUse(Repo repo, Json)
{
    co_return countedNames(co_await repo->propertyNamesInUse(), QStringLiteral("No fields in use."));
}

// The third argument describes the array's elements, telling the client that each id is a string.
Json idsProperty()
{
    return schemaProperty("array", QStringLiteral("The task ids."), Json{{"type", "string"}});
}

// The sample is 0xFF8B5CF6: the top byte FF is full opacity, then red 8B, green 5C and blue F6.
// Opaque colours lie above 2147483647, the largest signed 32-bit value, which is why the bodies
// hold them as quint32.
Json colorProperty()
{
    return schemaProperty("integer", QStringLiteral("ARGB colour as one integer, e.g. 4287323382."));
}

// Shared by move_task and bulk_move_tasks, so one sign rule holds for both: -15 moves a quarter of
// an hour earlier.
Json minutesProperty()
{
    return schemaProperty("number", QStringLiteral("How far to shift, in minutes. Negative moves earlier."));
}

// Worded apart from the ordinary id property to point the client at list_trash, since
// requireTrashed turns down the ids of live tasks.
Json trashIdProperty()
{
    return schemaProperty("string", QStringLiteral("The task id, from list_trash."));
}

} // namespace

// Builds the list in the order of the push_back calls. The repository may be null, in which case
// no tag uses are made. Each name, schema and body must agree by hand: a property name in a schema
// is the same key that the body reads from the JSON.
std::vector<McpTool> buildTavrixLifecycleTools(std::shared_ptr<state::TaskRepository> repo,
                                               std::shared_ptr<state::TagUses> tags)
{
    // Captures repo by reference, which is fine because the helper is called only while this
    // function runs; it must not be stored in a handler that outlives the call.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    std::vector<McpTool> tools;
    tools.push_back(tool("mark_missed",
                         "Mark a task missed \u2014 it ran past its time with no completion. The app does this "
                         "automatically after a grace period; use this to say so immediately instead.",
                         inputSchema({{"id", idProperty()}}, {"id"}), &markMissed));
    tools.push_back(tool("mark_partial", "Mark a task partially done, with how much of it actually got finished.",
                         inputSchema({{"id", idProperty()},
                                      {"ratio", schemaProperty("number", QStringLiteral("How much finished, 0 to 1 "
                                                                                        "(e.g. 0.5 for half)."))}},
                                     {"id", "ratio"}),
                         &markPartial));
    tools.push_back(tool("cancel_task",
                         "Mark a task cancelled \u2014 it's off, not missed and not done. Distinct from delete_task: a "
                         "cancelled task stays in the record with that state; a deleted one goes to the trash.",
                         inputSchema({{"id", idProperty()}}, {"id"}), &cancelTask));
    tools.push_back(tool("list_trash",
                         "List deleted tasks, newest first. Use restore_task to bring one back, or purge_task / "
                         "empty_trash to remove it for good.",
                         inputSchema({{"limit", schemaProperty("integer", QStringLiteral("Maximum tasks to return. "
                                                                                         "Defaults to 50."))}}),
                         &listTrash));
    tools.push_back(tool("restore_task", "Bring a deleted task back out of the trash, exactly as it was.",
                         inputSchema({{"id", trashIdProperty()}}, {"id"}), &restoreTask));
    tools.push_back(tool("purge_task",
                         "Permanently remove one task from the trash. Unlike delete_task, this cannot be undone \u2014 "
                         "ask first unless the person clearly asked for it.",
                         inputSchema({{"id", trashIdProperty()}}, {"id"}), &purgeTask));
    tools.push_back(tool("empty_trash",
                         "Permanently remove every task currently in the trash. Cannot be undone \u2014 ask first "
                         "unless the person clearly asked for it.",
                         inputSchema(), &emptyTrash));
    tools.push_back(tool("bulk_delete_tasks",
                         "Delete several tasks at once, to the trash (reversible \u2014 see restore_task). Ask first "
                         "unless the person clearly asked for it.",
                         inputSchema({{"ids", idsProperty()}}, {"ids"}), &bulkDelete));
    tools.push_back(tool("bulk_move_tasks", "Shift several tasks by the same amount of time, keeping their durations.",
                         inputSchema({{"ids", idsProperty()}, {"minutes", minutesProperty()}}, {"ids", "minutes"}),
                         &bulkMove));
    tools.push_back(tool("bulk_set_color", "Give several tasks the same colour.",
                         inputSchema({{"ids", idsProperty()}, {"color", colorProperty()}}, {"ids", "color"}),
                         &bulkSetColor));
    // The names come from the model's own list, so a new priority shows up in the schema without
    // an edit here.
    QStringList offered;
    for (models::TaskPriority p : allPriorities()) {
        if (p != models::TaskPriority::anyhow) // accepted, not offered
            offered.append(models::toName(p));
    }
    tools.push_back(tool("bulk_set_priority", "Give several tasks the same priority.",
                         inputSchema({{"ids", idsProperty()}, {"priority", schemaEnum(offered)}}, {"ids", "priority"}),
                         &bulkSetPriority));
    tools.push_back(tool("group_tasks",
                         "Bind several tasks into one group, so the app treats them as a set (selecting one on the "
                         "timeline offers the whole group). Returns the group id \u2014 see ungroup_tasks.",
                         inputSchema({{"ids", idsProperty()}}, {"ids"}), &groupTasks));
    tools.push_back(tool("ungroup_tasks", "Undoes group_tasks \u2014 the tasks stay, only the grouping goes.",
                         inputSchema({{"groupId", schemaProperty("string", QStringLiteral("The group id, from "
                                                                                          "group_tasks."))}},
                                     {"groupId"}),
                         &ungroupTasks));
    tools.push_back(tool("set_task_color", "Change a task's colour.",
                         inputSchema({{"id", idProperty()}, {"color", colorProperty()}}, {"id", "color"}),
                         &setTaskColor));
    tools.push_back(tool("set_task_focus",
                         "Toggle whether a task is flagged for deep, uninterrupted focus \u2014 the app can surface "
                         "these differently from routine tasks.",
                         inputSchema({{"id", idProperty()},
                                      {"focus", schemaProperty("boolean", QStringLiteral("true to flag it, false to "
                                                                                         "clear the flag."))}},
                                     {"id", "focus"}),
                         &setTaskFocus));
    // Only the id is required, because leaving out the rating is how it is cleared. The icon and
    // due date tools below follow the same rule; marking those fields as required would take that
    // way of clearing from the client.
    tools.push_back(tool("set_task_rating", "Set or clear a task's star rating, usually given after finishing it.",
                         inputSchema({{"id", idProperty()},
                                      {"rating", schemaProperty("integer", QStringLiteral("1 to 5 stars. Omit to "
                                                                                          "clear the rating."))}},
                                     {"id"}),
                         &setTaskRating));
    tools.push_back(tool("move_task",
                         "Shift a task earlier or later by an amount of time, keeping its duration. For an exact new "
                         "time use update_task instead.",
                         inputSchema({{"id", idProperty()}, {"minutes", minutesProperty()}}, {"id", "minutes"}),
                         &moveTask));
    tools.push_back(tool("set_task_landmark",
                         "Turn a task into a landmark \u2014 one that never gets auto-marked missed just because its "
                         "time passed, for something worth keeping visible regardless of when it happened. Turning it "
                         "off hands it back to the normal missed-after-a-while rule, which may mark it missed "
                         "immediately if its time is long past.",
                         inputSchema({{"id", idProperty()},
                                      {"landmark", schemaProperty("boolean", QStringLiteral("true to make it a "
                                                                                            "landmark."))}},
                                     {"id", "landmark"}),
                         &setTaskLandmark));
    tools.push_back(tool("set_task_icon", "Set or clear a task's icon (a single emoji).",
                         inputSchema({{"id", idProperty()},
                                      {"icon", schemaProperty("string", QStringLiteral("An emoji. Omit or send empty "
                                                                                       "to clear it."))}},
                                     {"id"}),
                         &setTaskIcon));
    tools.push_back(tool("set_task_due_date",
                         "Set or clear a task's real deadline, distinct from its scheduled time slot \u2014 a task can "
                         "be scheduled for tomorrow morning but due at the end of the week.",
                         inputSchema({{"id", idProperty()},
                                      {"due", schemaProperty("string", QStringLiteral("ISO 8601 date or date-time. "
                                                                                      "Omit to clear the deadline."))}},
                                     {"id"}),
                         &setTaskDueDate));
    tools.push_back(tool("set_task_tags",
                         "Replace all of a task's tags. Read the task first with get_task if you mean to add to the "
                         "existing set rather than overwrite it.",
                         inputSchema({{"id", idProperty()},
                                      {"tags", schemaProperty("array", QStringLiteral("The complete set of tags. An "
                                                                                      "empty array clears all tags."),
                                                              Json{{"type", "string"}})}},
                                     {"id", "tags"}),
                         &setTaskTags));
    tools.push_back(tool("add_task_tag", "Add one tag to a task, keeping whatever tags it already has.",
                         inputSchema({{"id", idProperty()},
                                      {"tag", schemaProperty("string", QStringLiteral("The tag to add."))}},
                                     {"id", "tag"}),
                         &addTaskTag));
    tools.push_back(tool("remove_task_tag", "Remove one tag from a task.",
                         inputSchema({{"id", idProperty()},
                                      {"tag", schemaProperty("string", QStringLiteral("The tag to remove."))}},
                                     {"id", "tag"}),
                         &removeTaskTag));
    // One set of held tag uses for every call, following the list of all tasks.
    if (!tags && repo)
        tags = std::make_shared<state::TagUses>(repo->database());
    // Written out instead of going through the helper, because the body needs the tag uses as well
    // as the repository and the JSON. The lambda copies the shared pointer, so the held uses live
    // as long as the handler does. It reads through the repository it is handed, not the one given
    // to the builder.
    tools.push_back(McpTool{QStringLiteral("list_tags_in_use"),
                            QStringLiteral("Every tag currently used, with how many tasks carry it, most used first."),
                            inputSchema(), readHandlerOf(repo, [tags](Repo reading, Json) {
                                return listTagsInUse(std::move(reading), tags);
                            })});
    // Captures the same tag uses as list_tags_in_use, so both tools draw on one held index. The
    // pointer is copied into each call, leaving the handler's own copy in place for the next.
    tools.push_back(McpTool{QStringLiteral("list_tasks_tagged"), QStringLiteral("List every task carrying a given tag."),
                            inputSchema({{"tag", schemaProperty("string", QStringLiteral("The tag to look for."))}},
                                        {"tag"}),
                            readHandlerOf(repo, [tags](Repo reading, Json args) {
                                return listTasksTagged(std::move(reading), tags, std::move(args));
                            })});
    tools.push_back(tool("set_task_property",
                         "Set one of a task's free-form fields \u2014 a name/value pair the person invented for their "
                         "own use (e.g. \"Budget\" = \"$400\"). An empty value removes the field.",
                         inputSchema({{"id", idProperty()},
                                      {"name", schemaProperty("string", QStringLiteral("The field name."))},
                                      {"value", schemaProperty("string", QStringLiteral("The field value. Empty "
                                                                                        "removes it."))}},
                                     {"id", "name", "value"}),
                         &setTaskProperty));
    tools.push_back(tool("remove_task_property", "Remove one of a task's free-form fields.",
                         inputSchema({{"id", idProperty()},
                                      {"name", schemaProperty("string", QStringLiteral("The field name."))}},
                                     {"id", "name"}),
                         &removeTaskProperty));
    tools.push_back(tool("list_properties_in_use",
                         "Every free-form field name currently used, with how many tasks carry it, most used first.",
                         inputSchema(), &listPropertiesInUse));
    return tools;
}

} // namespace tavrin::mcp
