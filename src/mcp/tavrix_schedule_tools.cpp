/*
 * Answers tool calls about markers, occasions, saved selections and task placement by turning JSON
 * arguments into repository calls and the results into plain text. Handlers are coroutines sharing
 * one TaskRepository: listings mostly read through its database, while writes go through the
 * repository itself. Arguments are parsed and checked before the write, and a bad one throws
 * RpcInvalidParams. Replies to listings and creations carry ids, which later calls pass back to
 * name a row. The builder at the end pairs every handler with its name, description and input
 * schema, so a change to an argument has to be made in both places.
 */
#include "mcp/tavrix_schedule_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/time/formatting.h"
#include "models/time/recurrence.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_markers.h"

#include <QStringList>

#include <algorithm>

namespace tavrin::mcp {

namespace {

using data::Marker;
using data::TaskBlock;
using Repo = std::shared_ptr<state::TaskRepository>;

QString shownLabel(const Marker& marker)
{
    return marker.label.isEmpty() ? QStringLiteral("(unnamed)") : marker.label;
}

// The date is taken from start alone, and end only feeds the clock range. Callers with a single
// moment, such as listMarkers, pass the same time twice.
QString dayAndClock(const DateTime& start, const DateTime& end)
{
    return models::formatDateYear(start) + QLatin1Char(' ') + models::formatTimeRange(start, end);
}

// "recurrence" as one of the three names, exactly.
std::optional<models::MarkerRecurrence> optionalRecurrence(const Json& args)
{
    // An absent key gives nullopt rather than a default, because the callers differ: addOccasion
    // falls back to yearly, while updateOccasion leaves the stored value alone.
    const auto text = optionalString(args, "recurrence");
    if (!text)
        return std::nullopt;
    using models::MarkerRecurrence;
    // The comparison is case-sensitive, so "yearly" matches and "Yearly" goes on to the error. A
    // new recurrence has to be added to this list, to the error text below and to recurrenceEnum,
    // which all spell out the same three names.
    for (MarkerRecurrence r : {MarkerRecurrence::none, MarkerRecurrence::yearly, MarkerRecurrence::monthly}) {
        if (models::toName(r) == *text)
            return r;
    }
    throw RpcInvalidParams(quoted(QStringLiteral("recurrence")) +
                           QStringLiteral(" must be one of: none, yearly, monthly"));
}

// "leadDays" as a whole number of 0 or more: the store refuses negative
// lead days, so the key is named before anything is written.
std::optional<int> optionalLeadDays(const Json& args)
{
    const auto days = optionalInt32(args, "leadDays");
    // Zero passes and means no advance warning. An absent key also passes, as nullopt, so the
    // caller can tell "not given" from 0.
    if (days && *days < 0)
        throw RpcInvalidParams(quoted(QStringLiteral("leadDays")) + QStringLiteral(" cannot be negative."));
    return days;
}

// A list of names, each matched exactly; anything but a list is the empty set.
template <typename T>
QList<T> optionalNameSet(const Json& args, std::string_view key, const QList<T>& all, const char* unknown)
{
    // The order of the request is kept and repeats are dropped: ["missed", "active", "missed"]
    // comes out as missed, active. An empty result is how saveFilter expresses "any".
    QList<T> out;
    const Json* v = json::member(args, key);
    if (!v || !v->is_array())
        return out;
    for (const QString& text : itemTexts(*v)) {
        // Names are compared through models::toName, so the accepted spellings are those of the
        // enum itself and no second table is kept here.
        const auto it = std::find_if(all.begin(), all.end(), [&](T value) { return models::toName(value) == text; });
        // One unknown name rejects the whole list, so a filter is not saved with part of its
        // conditions dropped. The key is converted with its explicit size because a string_view
        // need not end in a null character.
        if (it == all.end())
            throw RpcInvalidParams(QLatin1Char('"') + QString::fromUtf8(key.data(), qsizetype(key.size())) +
                                   QLatin1Char('"') + QString::fromUtf8(unknown) + text);
        if (!out.contains(*it))
            out.append(*it);
    }
    return out;
}

// ---- markers and occasions ----

Task<QString> listMarkers(Repo repo, Json args)
{
    // Both ends are parsed before the query runs, so a missing date is reported as an argument
    // error and not as an empty range.
    const DateTime from = requiredDate(args, "from");
    const DateTime to = requiredDate(args, "to");
    const QList<Marker> markers = co_await repo->database()->getMarkersInRange(from, to);
    // An empty result gets its own sentence; otherwise the caller would receive a blank reply. The
    // other listings here do the same.
    if (markers.isEmpty())
        co_return QStringLiteral("No markers in that range.");
    QStringList out;
    for (const Marker& m : markers)
        out.append(shownLabel(m) + QStringLiteral(" at ") + dayAndClock(m.time, m.time) + idSuffix(m.id));
    co_return lines(out);
}

// The repository pointer and the JSON are taken by value, as in the other handlers. A coroutine
// keeps its value parameters in its frame, so they stay valid across co_await even after the
// caller's own copies are gone; references would not give that.
Task<QString> addMarker(Repo repo, Json args)
{
    const DateTime time = requiredDate(args, "time");
    const QString label = requiredString(args, "label", true);
    // An absent notify counts as true, which the schema text for add_marker promises as well, so
    // the two must change together.
    const bool notify = optionalBool(args, "notify").value_or(true);
    const Marker marker = co_await repo->addMarker(time, label, notify);
    // The date comes from the marker the repository returned, not from the argument, so the reply
    // shows the row as the repository reports it. The id is included for later move, rename or
    // delete calls.
    co_return QStringLiteral("Added a marker at ") + models::formatDateYear(marker.time) + idSuffix(marker.id) +
        QLatin1Char('.');
}

Task<QString> moveMarker(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    const DateTime time = requiredDate(args, "time");
    // Marker ids go to the repository as received. The task tools further down differ, because
    // they load the row first and use its title in the reply.
    co_await repo->moveMarker(id, time);
    co_return QStringLiteral("Moved the marker.");
}

Task<QString> renameMarker(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // The label is read with the same third argument as in addMarker, so creating and renaming
    // accept the same labels.
    const QString label = requiredString(args, "label", true);
    co_await repo->renameMarker(id, label);
    co_return QStringLiteral("Renamed the marker.");
}

Task<QString> setMarkerNotify(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // Here notify is required, unlike in addMarker, since a call without it would have nothing to
    // set.
    const bool notify = requiredBool(args, "notify");
    co_await repo->setMarkerNotify(id, notify);
    co_return notify ? QStringLiteral("The marker will remind you.") : QStringLiteral("The marker will stay silent.");
}

Task<QString> deleteMarker(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    co_await repo->deleteMarker(id);
    co_return QStringLiteral("Removed the marker.");
}

Task<QString> listOccasions(Repo repo, Json)
{
    // Occasions use the same Marker row type as plain markers, but are read without a date range,
    // so the listing does not depend on today's date.
    const QList<Marker> markers = co_await repo->database()->getAllMarkers();
    if (markers.isEmpty())
        co_return QStringLiteral("No occasions.");
    QStringList out;
    // In the row the recurrence is already text, so it is printed without toName. A monthly row
    // labelled Rent with leadDays 3 reads as Rent, its date, "monthly", "3 day(s) lead time" and
    // the id.
    for (const Marker& m : markers)
        out.append(shownLabel(m) + QStringLiteral(" \u2014 ") + models::formatDateYear(m.time) + QStringLiteral(", ") +
                   m.recurrence + QStringLiteral(", ") + QString::number(m.leadDays) +
                   QStringLiteral(" day(s) lead time") + idSuffix(m.id));
    co_return lines(out);
}

Task<QString> addOccasion(Repo repo, Json args)
{
    const DateTime date = requiredDate(args, "date");
    const QString label = requiredString(args, "label", true);
    // The fallbacks here and on the next two lines, yearly, 0 days and true, are repeated in the
    // add_occasion schema descriptions. A client relies on those texts when it omits a field.
    const auto recurrence = optionalRecurrence(args).value_or(models::MarkerRecurrence::yearly);
    const int leadDays = optionalLeadDays(args).value_or(0);
    const bool notify = optionalBool(args, "notify").value_or(true);
    const Marker marker = co_await repo->addOccasion(date, label, leadDays, notify, recurrence);
    co_return QStringLiteral("Added the occasion ") + quoted(label) + idSuffix(marker.id) + QLatin1Char('.');
}

Task<QString> updateOccasion(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // The three values stay optional, with no value_or, so that a field left out reaches the
    // repository as nullopt. Filling in defaults here would overwrite settings the caller never
    // mentioned.
    const auto recurrence = optionalRecurrence(args);
    const auto leadDays = optionalLeadDays(args);
    const auto notify = optionalBool(args, "notify");
    // The test is for presence, not for truth: notify false or leadDays 0 alone is a valid change.
    // Only a call with none of the three is refused, which the schema cannot express because it
    // requires just the id.
    if (!recurrence && !leadDays && !notify)
        throw RpcInvalidParams(
            QStringLiteral("Nothing to change \u2014 pass at least one of recurrence, leadDays or notify."));
    co_await repo->updateOccasion(id, leadDays, notify, recurrence);
    co_return QStringLiteral("Updated the occasion.");
}

Task<QString> getOccasionsDue(Repo repo, Json)
{
    const QList<models::DueOccasion> due = co_await repo->occasionsDue();
    if (due.isEmpty())
        co_return QStringLiteral("No occasions due.");
    QStringList out;
    // The printed date is the due date of the entry, not the time stored in its marker. For an
    // occasion that comes round again the two can lie in different years.
    for (const models::DueOccasion& d : due)
        out.append(shownLabel(d.marker) + QStringLiteral(" \u2014 ") + models::formatDateYear(d.due) +
                   (d.isLeadUp ? QStringLiteral(" (coming up)") : QStringLiteral(" (today)")) + idSuffix(d.marker.id));
    co_return lines(out);
}

// ---- saved selections ----

Task<QString> listSavedSelections(Repo repo, Json)
{
    const QList<data::SavedSelection> all = co_await repo->database()->getSavedSelections();
    if (all.isEmpty())
        co_return QStringLiteral("No saved selections.");
    QStringList out;
    for (const data::SavedSelection& s : all) {
        // The stored rule decides the kind of entry: if it decodes, the selection is a live filter
        // and is described by its conditions, otherwise it is listed as a frozen list of tasks.
        const auto rule = models::FilterRule::decode(s.ruleJson);
        out.append(s.name + QStringLiteral(" \u2014 ") + (rule ? rule->describe() : QStringLiteral("frozen list")) +
                   idSuffix(s.id));
    }
    co_return lines(out);
}

Task<QString> saveSelection(Repo repo, Json args)
{
    const QString name = requiredString(args, "name");
    const Json* ids = json::member(args, "ids");
    // A missing key and a value of the wrong type are both errors here, whereas optionalNameSet
    // reads them as an empty set. A selection is made of its ids, so there is no sensible default.
    // An empty array does pass this check.
    if (!ids || !ids->is_array())
        throw RpcInvalidParams(quoted(QStringLiteral("ids")) + QStringLiteral(" must be an array of task ids"));
    const QStringList taskIds = itemTexts(*ids);
    const data::SavedSelection saved = co_await repo->saveSelection(name, taskIds);
    // The count is that of the ids read from the request, so it says how many were handed over,
    // not how many tasks currently exist behind them.
    co_return QStringLiteral("Saved ") + quoted(name) + QStringLiteral(" with ") +
        plural(taskIds.size(), QStringLiteral("task")) + idSuffix(saved.id) + QLatin1Char('.');
}

Task<QString> saveFilter(Repo repo, Json args)
{
    using models::BlockState;
    // These are the states a filter may name. The save_filter schema writes the same six names out
    // by hand, so a new state has to be added in both places.
    static const QList<BlockState> states = {BlockState::upcoming, BlockState::active,  BlockState::completed,
                                             BlockState::missed,   BlockState::partial, BlockState::cancelled};
    const QString name = requiredString(args, "name");
    // Conditions that are not passed stay empty in the rule, which makes them match anything. Only
    // tray gets a firm default of false, so unscheduled tasks are left out unless asked for.
    models::FilterRule rule;
    rule.states = optionalNameSet(args, "states", states, " contains an unknown state: ");
    rule.priorities = optionalNameSet(args, "priorities", allPriorities(), " contains an unknown priority: ");
    rule.track = optionalString(args, "trackId");
    rule.within = optionalInt32(args, "withinDays");
    rule.text = optionalString(args, "text");
    rule.tray = optionalBool(args, "includeUnscheduled").value_or(false);
    rule.tags = optionalStringSet(args, "tags");
    const data::SavedSelection saved = co_await repo->saveFilter(name, rule, std::nullopt);
    // The reply echoes the rule as describe() words it, the same wording list_saved_selections
    // prints, so the caller can check how the arguments were understood.
    co_return QStringLiteral("Saved the filter ") + quoted(name) + QStringLiteral(" (") + rule.describe() +
        QLatin1Char(')') + idSuffix(saved.id) + QLatin1Char('.');
}

Task<QString> resolveSavedSelection(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // The entry is found by searching the full list. The iterator points into this local list,
    // which lives in the coroutine frame and so remains valid while resolveSelection is awaited
    // below.
    const QList<data::SavedSelection> all = co_await repo->database()->getSavedSelections();
    const auto it = std::find_if(all.begin(), all.end(), [&](const data::SavedSelection& s) { return s.id == id; });
    // An unknown id is an error that points to the listing tool, while a known selection that
    // matches no task gets an ordinary reply further down. The caller can thus tell a wrong id
    // from an empty result.
    if (it == all.end())
        throw RpcInvalidParams(QStringLiteral("No saved selection with id ") + quoted(id) +
                               QStringLiteral(". Use list_saved_selections to find one."));
    const QList<TaskBlock> tasks = co_await repo->resolveSelection(*it);
    if (tasks.isEmpty())
        co_return quoted(it->name) + QStringLiteral(" matches nothing right now.");
    QStringList out;
    for (const TaskBlock& t : tasks)
        out.append(shortTaskLine(t));
    co_return lines(out);
}

Task<QString> deleteSavedSelection(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    co_await repo->deleteSavedSelection(id);
    co_return QStringLiteral("Deleted the saved selection.");
}

// ---- times and lanes ----

Task<QString> scheduleTask(Repo repo, Json args)
{
    // The row is loaded first because the later steps need its id for the repository and its title
    // for the messages.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    std::optional<DateTime> start;
    // optionalString only tests whether the key is there; the parsing is left to requiredDate, so
    // a start that is present but malformed is an error. Without the key, start stays empty and
    // the choice of a slot is left to the repository.
    if (optionalString(args, "start"))
        start = requiredDate(args, "start");
    std::optional<Duration> duration;
    // Without this key the duration stays empty, which the schema describes as the task's own
    // planned length. A value of 1 is the shortest accepted; 0 and negative numbers are refused
    // before the repository is called.
    if (const auto minutes = optionalInt32(args, "durationMinutes")) {
        // The store takes only a length that ends after the start.
        if (*minutes < 1)
            throw RpcInvalidParams(quoted(QStringLiteral("durationMinutes")) + QStringLiteral(" must be at least 1"));
        duration = Duration::fromMinutes(*minutes);
    }
    // The result is empty when the task could not be placed. When it is set, its start and end are
    // used for the reply, since either may have been chosen by the repository and not by the
    // caller.
    const auto placed = co_await repo->scheduleBlock(row.id, start, duration);
    if (!placed)
        throw RpcInvalidParams(QStringLiteral("Could not schedule ") + quoted(row.title) + QLatin1Char('.'));
    co_return QStringLiteral("Scheduled ") + quoted(row.title) + QStringLiteral(" for ") +
        dayAndClock(placed->start, placed->end) + QLatin1Char('.');
}

Task<QString> unscheduleTask(Repo repo, Json args)
{
    // Loading the row before the move supplies the title for the reply, so the caller sees which
    // task went to the tray.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->unscheduleBlock(row.id);
    co_return QStringLiteral("Moved ") + quoted(row.title) + QStringLiteral(" to the tray.");
}

Task<QString> rippleMoveTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // Minutes are read as a double, matching the "number" type in the schema, and may be negative
    // to move tasks earlier. shiftOf turns them into the Duration used below.
    const double minutes = requiredDouble(args, "minutes");
    const Duration shift = shiftOf(minutes);
    // Builds the exception without throwing it, so that both catch blocks report an out-of-range
    // shift in the same words.
    const auto tooFar = [] {
        return RpcInvalidParams(quoted(QStringLiteral("minutes")) +
                                QStringLiteral(" is too large: no task can be shifted that far"));
    };
    bool moved = false;
    // A trial run on the anchor task: the sums are discarded, and only the InvalidArgument thrown
    // for a time out of range matters. It settles the anchor's own case before the repository is
    // involved.
    try {
        (void)(row.start + shift);
        (void)(row.end + shift);
    } catch (const InvalidArgument&) {
        throw tooFar();
    }
    try {
        // A later task of the lane may be the one that cannot go that far;
        // the ripple refuses it before writing anything.
        moved = co_await repo->rippleMove(row.id, shift);
    } catch (const InvalidArgument&) {
        throw tooFar();
    }
    // False means a collision in the lane, which is a normal outcome and not a bad argument, so it
    // is answered with text and no exception. The reply says that nothing moved, so the caller
    // need not undo a partial shift.
    if (!moved)
        co_return QStringLiteral("Did not ripple ") + quoted(row.title) +
            QStringLiteral(": it or a task after it would land on another task in its lane, so nothing moved.");
    co_return QStringLiteral("Rippled ") + quoted(row.title) + QStringLiteral(" and everything after it by ") +
        minutesText(minutes) + QLatin1Char('.');
}

Task<QString> relocateTask(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const DateTime start = requiredDate(args, "start");
    const DateTime end = requiredDate(args, "end");
    const QString trackId = requiredString(args, "trackId");
    // The comparison is strict: 09:00 to 09:00 is refused just like an end before the start, so a
    // relocated task has a positive length.
    if (!end.isAfter(start))
        throw RpcInvalidParams(quoted(QStringLiteral("end")) + QStringLiteral(" must be after ") +
                               quoted(QStringLiteral("start")) + QLatin1Char('.'));
    // The repository returns a single false for several causes, so the reply names all of them and
    // suggests what to check. As with the ripple, a refusal is ordinary text, not an error.
    if (!co_await repo->relocateBlock(row.id, start, end, trackId))
        co_return QStringLiteral("Did not relocate ") + quoted(row.title) +
            QStringLiteral(": that lane already has a task at that time, is archived, or is not a lane in this space. "
                           "Check list_tracks and pick a free lane or another time.");
    co_return QStringLiteral("Relocated ") + quoted(row.title) + QStringLiteral(" to ") + dayAndClock(start, end) +
        QLatin1Char('.');
}

// Shorthand for a string property. Dates and ids are strings in the schema too, so their format is
// stated only in the description and enforced when the handler parses them.
Json text(const char* description)
{
    return schemaProperty("string", QString::fromUtf8(description));
}

Json markerId()
{
    return text("The marker id.");
}

// The description may be left empty because the two users differ: add_occasion has a default to
// announce, while update_occasion has none, since an omitted recurrence stays unchanged there.
Json recurrenceEnum(const QString& description = {})
{
    return schemaEnum({QStringLiteral("none"), QStringLiteral("yearly"), QStringLiteral("monthly")}, description);
}

Json selectionId()
{
    return text("The saved selection id, from list_saved_selections.");
}

// Restricts the items, not the array itself, to the given names. This only informs the client;
// optionalNameSet still checks the names when the call arrives.
Json namesArray(const QStringList& names, const char* description)
{
    return schemaProperty("array", QString::fromUtf8(description), schemaEnum(names));
}

} // namespace

// The order of the push_back calls is the order clients see. In each schema the last list names
// the required keys, and it has to agree with the required and optional readers used by the
// handler.
std::vector<McpTool> buildTavrixScheduleTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Captures repo by reference, which is fine because the lambda is used only while this
    // function runs. It spares every entry from repeating the repository.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    const auto boolean = [](const char* description) { return schemaProperty("boolean", QString::fromUtf8(description)); };
    const auto integer = [](const char* description) { return schemaProperty("integer", QString::fromUtf8(description)); };
    std::vector<McpTool> tools;
    tools.push_back(tool("list_markers",
                         "List plain timeline pings (not occasions \u2014 see list_occasions) in a date range.",
                         inputSchema({{"from", text("ISO 8601 start of the range.")},
                                      {"to", text("ISO 8601 end of the range.")}},
                                     {"from", "to"}),
                         &listMarkers));
    tools.push_back(tool("add_marker", "Drop a one-off ping on the timeline at a specific moment.",
                         inputSchema({{"time", text("ISO 8601 local time.")},
                                      {"label", text("What it marks.")},
                                      {"notify", boolean("Whether it reminds you. Defaults to true.")}},
                                     {"time", "label"}),
                         &addMarker));
    tools.push_back(tool("move_marker", "Move a marker to a new time.",
                         inputSchema({{"id", markerId()}, {"time", text("New ISO 8601 local time.")}}, {"id", "time"}),
                         &moveMarker));
    tools.push_back(tool("rename_marker", "Rename a timeline marker.",
                         inputSchema({{"id", markerId()}, {"label", text("The new label.")}}, {"id", "label"}),
                         &renameMarker));
    tools.push_back(tool("set_marker_notify", "Turn a marker's reminder on or off without deleting it.",
                         inputSchema({{"id", markerId()}, {"notify", boolean("true to remind, false to stay silent.")}},
                                     {"id", "notify"}),
                         &setMarkerNotify));
    tools.push_back(tool("delete_marker", "Remove a timeline marker.", inputSchema({{"id", markerId()}}, {"id"}),
                         &deleteMarker));
    tools.push_back(tool("list_occasions",
                         "List every occasion \u2014 a birthday, salary day, renewal, or anything else that comes "
                         "round again and never belongs on the timeline as work.",
                         inputSchema(), &listOccasions));
    tools.push_back(tool("add_occasion", "Add a recurring occasion \u2014 a birthday, salary day, renewal.",
                         inputSchema({{"date", text("ISO 8601 date of the (first) occurrence.")},
                                      {"label", text("What it is.")},
                                      {"recurrence", recurrenceEnum(QStringLiteral("How often it comes round. "
                                                                                   "Defaults to yearly."))},
                                      {"leadDays", integer("Days of advance warning before the date itself. Defaults "
                                                           "to 0.")},
                                      {"notify", boolean("Whether it reminds you. Defaults to true.")}},
                                     {"date", "label"}),
                         &addOccasion));
    // Only the id is required here. That at least one further field must come along is enforced in
    // updateOccasion.
    tools.push_back(tool("update_occasion",
                         "Change an occasion's recurrence, lead time or reminder. Only the fields passed are touched.",
                         inputSchema({{"id", text("The occasion id, from list_occasions.")},
                                      {"recurrence", recurrenceEnum()},
                                      {"leadDays", integer("Days of advance warning.")},
                                      {"notify", boolean("Whether it reminds you.")}},
                                     {"id"}),
                         &updateOccasion));
    tools.push_back(tool("get_occasions_due", "Occasions due today, or coming up within their own lead time.",
                         inputSchema(), &getOccasionsDue));
    tools.push_back(tool("list_saved_selections",
                         "List saved selections \u2014 either a frozen set of tasks or a live filter re-evaluated "
                         "every time. Use resolve_saved_selection to see what one currently matches.",
                         inputSchema(), &listSavedSelections));
    tools.push_back(tool("save_selection",
                         "Save a fixed list of tasks under a name \u2014 frozen at the moment you save it, unlike "
                         "save_filter which stays live.",
                         inputSchema({{"name", text("What to call it.")},
                                      {"ids", schemaProperty("array", QStringLiteral("The task ids to save."),
                                                             Json{{"type", "string"}})}},
                                     {"name", "ids"}),
                         &saveSelection));
    // Everything but the name is optional. The state names must match what models::toName yields
    // for the list in saveFilter; a name offered here but unknown there would be rejected at call
    // time.
    tools.push_back(tool(
        "save_filter",
        "Save a live filter under a name \u2014 re-evaluated every time it's resolved, so it always reflects the "
        "current state rather than freezing a list. Unset fields mean \"any\".",
        inputSchema({{"name", text("What to call it.")},
                     {"states", namesArray({QStringLiteral("upcoming"), QStringLiteral("active"),
                                            QStringLiteral("completed"), QStringLiteral("missed"),
                                            QStringLiteral("partial"), QStringLiteral("cancelled")},
                                           "Only tasks in one of these states.")},
                     {"priorities", namesArray({QStringLiteral("none"), QStringLiteral("low"), QStringLiteral("medium"),
                                                QStringLiteral("high")},
                                               "Only tasks with one of these priorities.")},
                     {"trackId", text("Only tasks on this lane.")},
                     {"withinDays", integer("Only tasks starting within this many days of now, either direction.")},
                     {"text", text("Only tasks whose title or notes contain this.")},
                     {"includeUnscheduled", boolean("Whether to include tasks with no time yet. Defaults to false.")},
                     {"tags", schemaProperty("array", QStringLiteral("Only tasks carrying every one of these tags."),
                                             Json{{"type", "string"}})}},
                    {"name"}),
        &saveFilter));
    tools.push_back(tool("resolve_saved_selection", "List the tasks a saved selection or filter currently matches.",
                         inputSchema({{"id", selectionId()}}, {"id"}), &resolveSavedSelection));
    tools.push_back(tool("delete_saved_selection", "Delete a saved selection or filter.",
                         inputSchema({{"id", selectionId()}}, {"id"}), &deleteSavedSelection));
    // Start and durationMinutes are independent of each other, so a caller may fix one and leave
    // the other to its default.
    tools.push_back(tool("schedule_task",
                         "Give an unscheduled task (in the tray) a real time slot. Omit \"start\" for the next clean "
                         "half hour.",
                         inputSchema({{"id", idProperty()},
                                      {"start", text("ISO 8601 local start. Defaults to soon.")},
                                      {"durationMinutes", integer("How long it runs. Defaults to the task's own "
                                                                  "planned length.")}},
                                     {"id"}),
                         &scheduleTask));
    tools.push_back(tool("unschedule_task",
                         "Pull a scheduled task back off the timeline into the tray. Its content is untouched \u2014 "
                         "only its claim on a time slot goes away.",
                         inputSchema({{"id", idProperty()}}, {"id"}), &unscheduleTask));
    tools.push_back(tool("ripple_move_task",
                         "Move a task and carry along every other task on the same lane that starts at or after it, "
                         "all shifting by the same amount \u2014 for pushing a whole afternoon back at once.",
                         inputSchema({{"id", text("The anchor task id.")},
                                      {"minutes", schemaProperty("number", QStringLiteral("How far to shift, in "
                                                                                          "minutes. Negative moves "
                                                                                          "earlier."))}},
                                     {"id", "minutes"}),
                         &rippleMoveTask));
    // All four keys are required because the move sets time and lane in one repository call; there
    // is no fallback to the task's present lane or times.
    tools.push_back(tool("relocate_task",
                         "Move a task to a new time and lane together, as one step \u2014 for when both need to change "
                         "at once (update_task alone cannot change the lane).",
                         inputSchema({{"id", idProperty()},
                                      {"start", text("New ISO 8601 local start.")},
                                      {"end", text("New ISO 8601 local end.")},
                                      {"trackId", text("The lane id, from list_tracks.")}},
                                     {"id", "start", "end", "trackId"}),
                         &relocateTask));
    return tools;
}

} // namespace tavrin::mcp
