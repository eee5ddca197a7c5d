/*
 * Turns tool calls about pins, lanes and the wide search into repository calls and short text
 * replies. Each handler is a coroutine that first reads its arguments, then awaits the repository
 * or its database, then words the reply; a bad argument throws in the first step, before anything
 * is written. The repository handle and the arguments are taken by value because they must survive
 * in the coroutine frame across each co_await. The builder at the end pairs every handler with its
 * name, description and schema.
 */
#include "mcp/tavrix_workspace_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/tasks/stored_file.h"
#include "state/repository/task_repository.h"

#include <QStringList>

namespace tavrin::mcp {

namespace {

using Repo = std::shared_ptr<state::TaskRepository>;

// ---- pins ----
// No pin tool looks its id up: an unknown id changes nothing and gets the
// same reply.

Task<QString> listPins(Repo repo, Json)
{
    const QList<data::Pin> pins = co_await repo->database()->getAllPins();
    if (pins.isEmpty())
        co_return QStringLiteral("No pins.");
    // A collapsed pin without text reads "(empty) (collapsed)" followed by the id suffix, so a
    // blank pin still gives a visible line whose id the other pin tools can use.
    QStringList out;
    for (const data::Pin& pin : pins)
        out.append((pin.body.isEmpty() ? QStringLiteral("(empty)") : pin.body) +
                   (pin.collapsed ? QStringLiteral(" (collapsed)") : QString()) + idSuffix(pin.id));
    co_return lines(out);
}

// Both arguments may be left out: a missing body becomes the empty text, and a missing colour is
// passed on as none so that the repository picks one. The colour is read with optionalInt, so a
// text holding an integer is accepted and a fraction is refused. Signed and unsigned spellings of
// a colour meet in the cast: 4294901760 and -65536 both give 0xFFFF0000, opaque red.
Task<QString> addPin(Repo repo, Json args)
{
    const QString body = optionalString(args, "body").value_or(QString());
    const auto color = optionalInt(args, "color");
    // The low 32 bits, as alpha, red, green and blue.
    const data::Pin pin = co_await repo->addPin(
        body, color ? std::optional<quint32>(quint32(quint64(*color))) : std::nullopt);
    co_return QStringLiteral("Added a pin") + idSuffix(pin.id) + QLatin1Char('.');
}

// The body must be present but may be empty, which is how a pin's text is cleared; it is stored
// with its white space as sent. The id, by contrast, is trimmed and must not be blank.
Task<QString> setPinText(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    const QString body = requiredString(args, "body", true);
    co_await repo->setPinText(id, body);
    co_return QStringLiteral("Updated the pin.");
}

// requiredColor is stricter about type than add_pin's reader but looser about fractions: a colour
// sent as text is refused, while 255.9 is cut to 255.
Task<QString> setPinColor(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    const quint32 color = requiredColor(args);
    co_await repo->setPinColor(id, color);
    co_return QStringLiteral("Recoloured the pin.");
}

// The argument is the wanted state, not a toggle, so the reply can be worded from it without
// reading the pin back.
Task<QString> setPinCollapsed(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    const bool collapsed = requiredBool(args, "collapsed");
    co_await repo->setPinCollapsed(id, collapsed);
    co_return collapsed ? QStringLiteral("Collapsed the pin.") : QStringLiteral("Expanded the pin.");
}

Task<QString> deletePin(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    co_await repo->deletePin(id);
    co_return QStringLiteral("Removed the pin.");
}

// ---- search ----

QString kindLabel(models::SearchHitKind kind)
{
    using models::SearchHitKind;
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added kind. Until such a kind gets a label here, the return after the switch shows its model
    // name.
    switch (kind) {
    case SearchHitKind::task: return QStringLiteral("Task");
    case SearchHitKind::pin: return QStringLiteral("Pin");
    case SearchHitKind::dailyNote: return QStringLiteral("Daily note");
    case SearchHitKind::boardNote: return QStringLiteral("Board");
    case SearchHitKind::attachment: return QStringLiteral("File");
    }
    return models::toName(kind);
}

Task<QString> searchEverything(Repo repo, Json args)
{
    const QString query = requiredString(args, "query");
    const QList<models::SearchHit> hits = co_await repo->searchEverything(query);
    if (hits.isEmpty())
        co_return QStringLiteral("Nothing matches ") + quoted(query) + QLatin1Char('.');
    QStringList out;
    out.reserve(hits.size());
    for (const models::SearchHit& hit : hits) {
        QString line = kindLabel(hit.kind) + QStringLiteral(": ") + hit.title;
        if (!hit.detail.isEmpty())
            line += QStringLiteral(" \u2014 ") + hit.detail;
        // Only a hit carrying a task id gets an id suffix, since that is the one id a SearchHit is
        // asked for here.
        if (hit.taskId)
            line += idSuffix(*hit.taskId);
        out.append(std::move(line));
    }
    co_return lines(out);
}

// ---- lanes ----
// Called tracks in the tool names, lanes in every text shown.

Task<QString> listTracks(Repo repo, Json)
{
    QStringList out;
    for (const data::Track& track : co_await repo->database()->getAllTracks()) {
        if (track.archivedAt)
            continue;
        out.append(track.name +
                   (track.cospaceId ? QStringLiteral("  (clan lane \u2014 shared with that clan)") : QString()) +
                   idSuffix(track.id));
    }
    // Emptiness is tested on the lines, not on the rows: when every lane is archived the loop
    // skips them all, and the reply must still be "No lanes."
    if (out.isEmpty())
        co_return QStringLiteral("No lanes.");
    co_return lines(out);
}

Task<QString> addTrack(Repo repo, Json args)
{
    // A given name is used exactly, blank included.
    const auto name = optionalString(args, "name");
    // Only the chosen branch is awaited, so one call adds one lane. The reply takes its name from
    // the returned row, which is how the caller learns a generated name. A null name counts as
    // omitted.
    const data::Track track = name ? co_await repo->addTrack(*name) : co_await repo->addNextTrack();
    co_return QStringLiteral("Added lane ") + quoted(track.name) + idSuffix(track.id) + QLatin1Char('.');
}

// Unlike add_track, this trims the name and refuses a blank one: "  Work " becomes "Work", and the
// reply quotes the trimmed form that was passed on.
Task<QString> renameTrack(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    const QString name = requiredString(args, "name");
    co_await repo->renameTrack(id, name);
    co_return QStringLiteral("Renamed the lane to ") + quoted(name) + QLatin1Char('.');
}

Task<QString> deleteTrack(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // The repository makes the emptiness test and the removal in one call, so the handler has no
    // check of its own to keep in step. Any false result is told as a lane that still has tasks.
    if (!co_await repo->deleteTrackIfEmpty(id))
        co_return QStringLiteral("That lane still has tasks on it \u2014 move or delete them first.");
    co_return QStringLiteral("Removed the lane.");
}

Json pinIdProperty()
{
    return schemaProperty("string", QStringLiteral("The pin id, from list_pins."));
}

// Kept in one place so that rename_track and delete_track point the client to the same source of
// ids.
Json laneIdProperty()
{
    return schemaProperty("string", QStringLiteral("The lane id, from list_tracks."));
}

} // namespace

// Property names in a schema must match the keys its handler reads, and the second list of
// inputSchema must name those the handler demands; a change to one side needs the same change on
// the other. The order of the push_back calls is the listed order.
std::vector<McpTool> buildTavrixWorkspaceTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Capturing repo by reference is enough because the lambda is only called inside this
    // function. It spares each entry from repeating the repository.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    std::vector<McpTool> tools;
    tools.push_back(tool("list_pins",
                         "List every pin \u2014 small scratch notes kept always-visible, not attached to a task.",
                         inputSchema(), &listPins));
    // No required list is given, since addPin reads both properties as optional.
    tools.push_back(tool("add_pin",
                         "Add a pin \u2014 a small scratch note kept always-visible, not attached to a task.",
                         inputSchema({{"body", schemaProperty("string", QStringLiteral("What it says."))},
                                      {"color", schemaProperty("integer", QStringLiteral("ARGB colour as one integer. "
                                                                                         "Omit for an "
                                                                                         "automatically-chosen one."))}}),
                         &addPin));
    // body is listed as required although it may be empty: leaving it out is refused, sending ""
    // is not.
    tools.push_back(tool("set_pin_text", "Replace a pin's text.",
                         inputSchema({{"id", pinIdProperty()},
                                      {"body", schemaProperty("string", QStringLiteral("The new text."))}},
                                     {"id", "body"}),
                         &setPinText));
    tools.push_back(tool("set_pin_color", "Change a pin's colour.",
                         inputSchema({{"id", pinIdProperty()},
                                      {"color", schemaProperty("integer", QStringLiteral("ARGB colour as one "
                                                                                         "integer."))}},
                                     {"id", "color"}),
                         &setPinColor));
    tools.push_back(tool("set_pin_collapsed", "Collapse or expand a pin.",
                         inputSchema({{"id", pinIdProperty()},
                                      {"collapsed", schemaProperty("boolean", QStringLiteral("true to collapse it, "
                                                                                             "false to expand it."))}},
                                     {"id", "collapsed"}),
                         &setPinCollapsed));
    tools.push_back(tool("delete_pin", "Remove a pin for good \u2014 pins are scratch notes, not undo-tracked.",
                         inputSchema({{"id", pinIdProperty()}}, {"id"}), &deletePin));
    tools.push_back(tool("search_everything",
                         "Search across everything written down in Tavrin, not just tasks: pins, daily notes, "
                         "moodboard notes, and attachment filenames. Use search_tasks instead when only tasks matter "
                         "\u2014 it tolerates typos search_everything does not weight as heavily.",
                         inputSchema({{"query", schemaProperty("string", QStringLiteral("Text to look for."))}},
                                     {"query"}),
                         &searchEverything));
    tools.push_back(tool("list_tracks", "List the named timeline lanes tasks are laid out across.", inputSchema(),
                         &listTracks));
    tools.push_back(tool("add_track",
                         "Add a new timeline lane. Omit \"name\" for an automatically-generated one.",
                         inputSchema({{"name", schemaProperty("string", QStringLiteral("What to call it. Omit to "
                                                                                       "auto-generate one."))}}),
                         &addTrack));
    tools.push_back(tool("rename_track", "Rename a timeline lane.",
                         inputSchema({{"id", laneIdProperty()},
                                      {"name", schemaProperty("string", QStringLiteral("The new name."))}},
                                     {"id", "name"}),
                         &renameTrack));
    tools.push_back(tool("delete_track",
                         "Remove a timeline lane. Refused if it still has tasks on it \u2014 move or delete those "
                         "first.",
                         inputSchema({{"id", laneIdProperty()}}, {"id"}), &deleteTrack));
    return tools;
}

} // namespace tavrin::mcp
