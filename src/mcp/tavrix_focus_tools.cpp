/*
 * Turns JSON requests about focus sessions and logged time into repository calls, and the results
 * into short English replies. Handlers read and check their arguments before the first write, so a
 * bad request ends in RpcInvalidParams with nothing stored. Starting a session lays out a group of
 * blocks and prints the group id, which the progress handler takes; extending, finalizing and
 * discarding work on one block's task id instead. The builder at the end ties each tool's name,
 * description and input schema to its handler, and the repository they share is what carries state
 * from one call to the next.
 */
#include "mcp/tavrix_focus_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/time/focus_templates.h"
#include "models/time/formatting.h"
#include "state/repository/task_repository_focus.h"

#include <QStringList>

#include <algorithm>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using models::FocusTemplate;
using Repo = std::shared_ptr<state::TaskRepository>;

// Each round writes up to two rows in one edit.
constexpr qint64 kMaxRounds = 1000;

// Raised from two places: when a custom rhythm's durations cannot be built, and when the start
// plus the template's total cannot be represented. Being noreturn lets resolveTemplate end its
// catch block without returning a template.
[[noreturn]] void refuseTooLong()
{
    throw RpcInvalidParams(quoted(QStringLiteral("sprintMinutes")) + QStringLiteral(", ") +
                           quoted(QStringLiteral("restMinutes")) + QStringLiteral(" and ") +
                           quoted(QStringLiteral("rounds")) +
                           QStringLiteral(" make a session that runs past the last date the planner can hold."));
}

FocusTemplate resolveTemplate(const Json& args)
{
    // A templateId wins over the custom arguments, which are then not even read. An unknown id is
    // refused here and does not fall through to the custom rhythm.
    if (const auto id = optionalString(args, "templateId")) {
        if (auto preset = models::builtInFocusTemplate(*id))
            return *preset;
        throw RpcInvalidParams(QStringLiteral("No template ") + quoted(*id) +
                               QStringLiteral(". Use list_focus_templates to see the options."));
    }
    const auto sprintMinutes = optionalInt32(args, "sprintMinutes");
    const auto rounds = optionalInt32(args, "rounds");
    // Both numbers are needed for a custom rhythm, since neither has a default; restMinutes may be
    // left out and then counts as 0. This check must come before the dereferences below.
    if (!sprintMinutes || !rounds)
        throw RpcInvalidParams(QStringLiteral("Pass ") + quoted(QStringLiteral("templateId")) +
                               QStringLiteral(", or both ") + quoted(QStringLiteral("sprintMinutes")) +
                               QStringLiteral(" and ") + quoted(QStringLiteral("rounds")) +
                               QStringLiteral(" for a custom rhythm."));
    if (*sprintMinutes < 1 || *rounds < 1)
        throw RpcInvalidParams(quoted(QStringLiteral("sprintMinutes")) + QStringLiteral(" and ") +
                               quoted(QStringLiteral("rounds")) + QStringLiteral(" must be at least 1."));
    const int sprint = *sprintMinutes;
    const int count = *rounds;
    // 1000 rounds pass and 1001 are refused. At two rows a round the limit keeps a session to at
    // most 2000 rows in one edit.
    if (count > kMaxRounds)
        throw RpcInvalidParams(quoted(QStringLiteral("rounds")) + QStringLiteral(" must be at most 1000."));
    // A negative break is no break; the template itself refuses one.
    const qint64 rest = std::max<qint64>(optionalInt(args, "restMinutes").value_or(0), 0);
    // By now sprint and count are at least 1 and rest is at least 0, so an InvalidArgument from
    // here is reported as a session that is too long. restMinutes is read as a 64-bit number
    // without an upper limit of its own, so a huge value gets as far as this.
    try {
        return models::customFocusTemplate(Duration::fromMinutes(sprint), Duration::fromMinutes(rest), count);
    } catch (const InvalidArgument&) {
        refuseTooLong();
    }
}

// The handlers take the repository pointer and the arguments by value because a coroutine can
// outlive the call that started it. The copies live in its frame, where a reference could dangle
// after the first suspension.
Task<QString> logTime(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const DateTime start = requiredDate(args, "start");
    const DateTime end = requiredDate(args, "end");
    // Equal times are refused as well: 09:00 to 09:00 fails, while 09:00 to 09:01 is logged as one
    // minute. The difference formatted in the reply is therefore positive.
    if (end <= start)
        throw RpcInvalidParams(quoted(QStringLiteral("end")) + QStringLiteral(" must be after ") +
                               quoted(QStringLiteral("start")) + QStringLiteral("."));
    co_await repo->logTimeSegment(row.id, start, end);
    co_return QStringLiteral("Logged ") + models::formatDuration(end - start) + QStringLiteral(" on ") +
        quoted(row.title) + QStringLiteral(".");
}

// Both parameters go unused, but the signature has to match the other handlers so that the builder
// can register it the same way.
Task<QString> listFocusTemplates(Repo, Json)
{
    QStringList out;
    for (const FocusTemplate& t : models::builtInFocusTemplates())
        out.append(t.id + QStringLiteral(": ") + t.name + QStringLiteral(" \u2014 ") + t.rhythm() +
                   QStringLiteral(" (") + models::formatDuration(t.total()) + QStringLiteral(" total)"));
    co_return out.join(QLatin1Char('\n'));
}

Task<QString> startFocusSession(Repo repo, Json args)
{
    const FocusTemplate focusTemplate = resolveTemplate(args);
    // optionalString serves just to see whether a start was given; requiredDate then does the
    // parsing. The clock is used when the argument is absent, not as a fallback for text that is
    // no date.
    const DateTime start = optionalString(args, "start") ? requiredDate(args, "start") : DateTime::now();
    // The sum is thrown away: the addition is made for the exception it raises when the end passes
    // the last date that can be held. Doing it before createFocusSession turns that case into a
    // parameter error ahead of any write.
    try {
        (void)(start + focusTemplate.total());
    } catch (const InvalidArgument&) {
        refuseTooLong();
    }
    const auto title = optionalString(args, "title");
    const QList<TaskBlock> blocks = co_await repo->createFocusSession(start, focusTemplate, title);
    // Sprints are told from breaks by title alone, so this text has to match the one given to
    // break blocks. Four sprints with three breaks between them are seven blocks and count as 4.
    const auto sprints = std::count_if(blocks.begin(), blocks.end(),
                                       [](const TaskBlock& b) { return b.title != QLatin1String("Break"); });
    // front() and back() need at least one block in the list. The range runs from the requested
    // start to the end of the last block, and the brackets hold the group id that
    // get_focus_session_progress asks for, or nothing when the block has none.
    co_return QStringLiteral("Started a ") + focusTemplate.name + QStringLiteral(" session: ") +
        plural(sprints, QStringLiteral("sprint")) + QStringLiteral(" from ") + models::formatDateYear(start) +
        QLatin1Char(' ') + models::formatTimeRange(start, blocks.back().end) + QStringLiteral("  [") +
        blocks.front().groupId.value_or(QString()) + QStringLiteral("].");
}

// Used by both progress replies so that they read alike, for example "2 of 4 sprints done."
QString sprintsDone(int done, int total)
{
    return QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" sprints done.");
}

Task<QString> getFocusSessionProgress(Repo repo, Json args)
{
    const QString groupId = requiredString(args, "groupId");
    const auto progress = co_await repo->focusSessionProgress(groupId);
    // A total of 0 is taken to mean that the id names no session. It is answered as ordinary text
    // and not thrown as a parameter error.
    if (progress.total == 0)
        co_return QStringLiteral("No session with that id.");
    co_return sprintsDone(progress.done, progress.total);
}

Task<QString> getLiveFocusSession(Repo repo, Json)
{
    const auto live = co_await repo->liveFocusSession();
    if (!live)
        co_return QStringLiteral("No focus session running right now.");
    co_return quoted(live->label) + QStringLiteral(" \u2014 ") + sprintsDone(live->done, live->total);
}

Task<QString> extendFocusSession(Repo repo, Json args)
{
    // This is the task id of a single block, not the group id printed when the session was
    // started.
    const QString id = requiredString(args, "id");
    const DateTime end = requiredDate(args, "end");
    co_await repo->extendFocusSession(id, end);
    co_return QStringLiteral("Extended the session.");
}

Task<QString> finalizeFocusSession(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    // The end is parsed before the repository is called, so text that is no date leaves the block
    // as it was.
    const DateTime end = requiredDate(args, "end");
    co_await repo->finalizeFocusSession(id, end);
    co_return QStringLiteral("Finalized the session.");
}

Task<QString> discardFocusSession(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    co_await repo->discardFocusSession(id);
    co_return QStringLiteral("Discarded the session.");
}

// The three tools that act on a session's block share this wording, which sets their id apart from
// the one idProperty() describes.
Json blockIdProperty()
{
    return schemaProperty("string", QStringLiteral("The session block's task id."));
}

} // namespace

std::vector<McpTool> buildTavrixFocusTools(std::shared_ptr<state::TaskRepository> repo)
{
    // Capturing repo by reference is enough because the lambda runs only inside this function;
    // toolOf is handed the shared pointer for the handler.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    const auto text = [](const char* description) { return schemaProperty("string", QString::fromUtf8(description)); };
    const auto whole = [](const char* description) {
        return schemaProperty("integer", QString::fromUtf8(description));
    };
    std::vector<McpTool> tools;
    tools.push_back(tool("log_time",
                         "Log a span of time actually worked on a task, without necessarily completing it — progress "
                         "is derived from logged segments. Use complete_task separately once it's done.",
                         inputSchema({{"id", idProperty()},
                                      {"start", text("ISO 8601 local start of the worked span.")},
                                      {"end", text("ISO 8601 local end of the worked span.")}},
                                     {"id", "start", "end"}),
                         &logTime));
    tools.push_back(tool("list_focus_templates",
                         "List the ready-made focus session shapes (Pomodoro and the rest) — their id, rhythm, and "
                         "total length. Use an id with start_focus_session, or build a custom rhythm instead.",
                         inputSchema(), &listFocusTemplates));
    // No argument is listed as required, because either templateId alone or sprintMinutes with
    // rounds makes a valid call. The schema leaves that choice open and resolveTemplate enforces
    // it. The raw string spares escaping the quotes around templateId.
    tools.push_back(tool("start_focus_session",
                         R"(Lay a focus session onto the timeline as alternating sprint and break blocks, all tracked as one group. Either pass a "templateId" from list_focus_templates, or build a custom rhythm with sprintMinutes/restMinutes/rounds.)",
                         inputSchema({{"templateId", text("A preset id from list_focus_templates. Leave out to build a "
                                                          "custom rhythm instead.")},
                                      {"sprintMinutes", whole("Length of one work sprint, in minutes. Required if not "
                                                              "using a template.")},
                                      {"restMinutes", whole("Length of the break between sprints, in minutes. 0 for "
                                                            "none. Defaults to 0.")},
                                      {"rounds", whole("How many sprints. Required if not using a template.")},
                                      {"start", text("ISO 8601 local start time. Defaults to now.")},
                                      {"title", text("What the session is for. Defaults to the template's own "
                                                     "name.")}}),
                         &startFocusSession));
    tools.push_back(tool("get_focus_session_progress",
                         "How far through a focus session's sprints are completed (breaks not counted).",
                         inputSchema({{"groupId", text("The session's group id, from start_focus_session.")}},
                                     {"groupId"}),
                         &getFocusSessionProgress));
    tools.push_back(tool("get_live_focus_session", "Whether a focus session is running right now, and how far through it is.",
                         inputSchema(), &getLiveFocusSession));
    // Meant for repeated calls while a timer runs; finalize_focus_session or discard_focus_session
    // then ends the block, with the same id.
    tools.push_back(tool("extend_focus_session",
                         "Push out a running session block's end time — for a live timer that's still going. Not "
                         "undoable, since this is meant to fire repeatedly while a timer runs.",
                         inputSchema({{"id", blockIdProperty()}, {"end", text("New ISO 8601 local end time.")}},
                                     {"id", "end"}),
                         &extendFocusSession));
    tools.push_back(tool("finalize_focus_session",
                         "Close out a running session block: pins its real end time, names it with how long it "
                         "actually ran, logs that as worked time, and marks it complete.",
                         inputSchema({{"id", blockIdProperty()}, {"end", text("The real ISO 8601 local end time.")}},
                                     {"id", "end"}),
                         &finalizeFocusSession));
    tools.push_back(tool("discard_focus_session",
                         "Remove a session block outright rather than completing it — for one stopped too early to be "
                         "worth keeping. Unlike delete_task, this does not go to the trash.",
                         inputSchema({{"id", blockIdProperty()}}, {"id"}), &discardFocusSession));
    return tools;
}

} // namespace tavrin::mcp
