/*
 * Builds the tools for reordering today by energy, reviving long-lapsed tasks and exchanging
 * challenge packs, along with the coroutine bodies behind them. The two energy bodies take the
 * repository and the shared totals instead of JSON arguments, so they are wired up by a helper of
 * their own; the other tools go through toolOf. Both energy bodies compute the plan anew on every
 * call, and no plan is kept between suggesting and applying. The bodies check their arguments
 * first, then await the repository and turn the result into text.
 */
#include "mcp/tavrix_experimental_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/time/formatting.h"
#include "platform/base/off_thread.h"
#include "state/repository/task_repository_imports.h"
#include "state/read_models/insight_totals.h"
#include "state/repository/task_repository_insights.h"

#include <QStringList>

#include <algorithm>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using Repo = std::shared_ptr<state::TaskRepository>;

// A moment shown as its clock twice, as the energy sheet lists it.
QString clockOf(const DateTime& time)
{
    return models::formatTimeRange(time, time);
}

using Totals = std::shared_ptr<state::InsightTotals>;

// The completions by hour as the held totals keep them (none when they
// cannot be had: the plan then reads them from the store).
Task<std::optional<QList<int>>> heldByHour(Totals totals)
{
    // The pointer is tested first because the builder's default for totals is null. In that case
    // nothing is awaited and the result is empty, the same as when the totals have no figures to
    // give.
    const auto figures = totals ? co_await totals->current() : std::nullopt;
    if (!figures)
        co_return std::nullopt;
    // Copies the counts into a list of its own, so the plan doesn't depend on the figures object
    // staying alive.
    co_return QList<int>(figures->completedByHour.cbegin(), figures->completedByHour.cend());
}

// Shows the plan without applying it. One line is written per task that would move, with its old
// time, its new time and its id.
Task<QString> suggestEnergyOrder(Repo repo, Totals totals)
{
    const models::EnergyPlan plan = co_await repo->suggestEnergyOrder(co_await heldByHour(totals));
    QStringList out;
    for (const models::EnergyMove& m : plan.moves) {
        // A plan can also hold moves that leave a task where it is; these are skipped so that the
        // reply lists real changes only.
        if (m.isChange())
            out.append(m.title + QStringLiteral(": ") + clockOf(m.from) + QStringLiteral(" \u2192 ") + clockOf(m.to) +
                       QStringLiteral("  [") + m.taskId + QLatin1Char(']'));
    }
    // Tests the lines rather than the plan, so a plan without moves and a plan whose moves change
    // nothing get the same answer.
    if (out.isEmpty())
        co_return QStringLiteral("No suggestions \u2014 either not enough history yet, or today is already in a good "
                                 "order.");
    co_return lines(out);
}

// Computes the plan again from the current state, the same way suggestEnergyOrder does, and
// applies that. The result can therefore differ from a suggestion shown earlier.
Task<QString> applyEnergyOrder(Repo repo, Totals totals)
{
    const models::EnergyPlan plan = co_await repo->suggestEnergyOrder(co_await heldByHour(totals));
    // Returns before the write when the plan suggests nothing, so such a call changes nothing.
    if (!plan.hasSuggestions())
        co_return QStringLiteral("Nothing to reorder.");
    // Counts with the same isChange test that the suggestion uses for its lines. The full plan is
    // applied below, but the reply mentions only the tasks that move.
    const auto changing = std::count_if(plan.moves.begin(), plan.moves.end(),
                                        [](const models::EnergyMove& m) { return m.isChange(); });
    co_await repo->applyEnergyPlan(plan);
    co_return QStringLiteral("Reordered ") + plural(changing, QStringLiteral("task")) + QLatin1Char('.');
}

Task<QString> getTimeCapsuleCandidates(Repo repo, Json)
{
    // Not const, because the rows are moved into the closure below. That closure then owns them
    // while it runs on another thread, and nothing is shared with this coroutine.
    QList<TaskBlock> rows = co_await repo->timeCapsuleCandidates();
    if (rows.isEmpty())
        co_return QStringLiteral("Nothing to resurface.");
    // Thousands of lines, each with a local date: written off the thread
    // that serves every client.
    co_return co_await offThread([rows = std::move(rows)] {
        // Everything used from here on is the closure's own data. Keep repository calls out of
        // this block, as it doesn't run on the calling thread.
        QStringList out;
        out.reserve(rows.size());
        for (const TaskBlock& row : rows) {
            // Trimmed before the emptiness test, so a title made of spaces alone also shows as
            // "(untitled)".
            const QString title = row.title.trimmed();
            out.append((title.isEmpty() ? QStringLiteral("(untitled)") : title) + QStringLiteral(" \u2014 last ") +
                       models::formatDateYear(row.end) + QStringLiteral("  [") + row.id + QLatin1Char(']'));
        }
        return lines(out);
    });
}

Task<QString> reviveFromCapsule(Repo repo, Json args)
{
    // A trashed task can be revived too, so this looks past requireBlock.
    const QString id = requiredString(args, "id");
    // Only tests whether the id exists, whatever state the task is in, so that an unknown id is
    // refused with a clear message before the revival starts.
    if (!co_await repo->database()->getBlock(id))
        throw RpcInvalidParams(QStringLiteral("No task with id ") + quoted(id) + QLatin1Char('.'));
    // The repository returns the new task. The reply quotes the title and id of this copy, not of
    // the task that was asked for, so a client can go on working with the right one.
    const TaskBlock copy = co_await repo->reviveFromCapsule(id);
    co_return QStringLiteral("Revived ") + quoted(copy.title) + QStringLiteral(", scheduled now  [") + copy.id +
        QStringLiteral("].");
}

// Marks the task as resurfaced and nothing more. The id is passed on without a lookup here, unlike
// in reviveFromCapsule.
Task<QString> dismissTimeCapsuleCandidate(Repo repo, Json args)
{
    const QString id = requiredString(args, "id");
    co_await repo->markResurfaced(id);
    co_return QStringLiteral("Dismissed.");
}

Task<QString> importChallengePack(Repo repo, Json args)
{
    // Decoding gives an empty result for text it can't read, and that is turned into a refusal
    // below before pack is dereferenced.
    const auto pack = models::ChallengePack::decode(requiredString(args, "pack"));
    if (!pack)
        throw RpcInvalidParams(QStringLiteral("That is not a readable challenge pack."));
    // Read after the pack and before the import, so a bad date is refused while nothing has been
    // written yet.
    const DateTime from = requiredDate(args, "from");
    co_await repo->importChallengePack(*pack, from);
    co_return QStringLiteral("Imported ") + quoted(pack->name) + QStringLiteral(": ") +
        plural(pack->days.size(), QStringLiteral("day")) + QStringLiteral(" starting ") +
        models::formatDateYear(from) + QLatin1Char('.');
}

// Collects tasks into a pack and replies with its encoded text alone. No sentence is wrapped
// around it, so the reply can be passed unchanged as the "pack" argument of import_challenge_pack.
Task<QString> buildPackFrom(Repo repo, Json args)
{
    // May be null when the member is missing, hence the pointer test ahead of the type and
    // emptiness tests.
    const Json* raw = json::member(args, "ids");
    if (!raw || !raw->is_array() || raw->empty())
        throw RpcInvalidParams(quoted(QStringLiteral("ids")) +
                               QStringLiteral(" is required and must be a non-empty array of task ids"));
    const QStringList ids = itemTexts(*raw);
    const QString name = requiredString(args, "name");
    // An absent description becomes an empty string, because the repository call takes a plain
    // string and not an optional.
    const QString description = optionalString(args, "description").value_or(QString());
    const models::ChallengePack pack = co_await repo->buildPackFrom(ids, name, description);
    co_return pack.encode();
}

} // namespace

std::vector<McpTool> buildTavrixExperimentalTools(std::shared_ptr<state::TaskRepository> repo, Totals totals)
{
    // The energy tools also hold the totals: the read one reads through a
    // snapshot as every read-only tool does, the other on the worker.
    const auto energyTool = [&repo, totals](const char* name, const char* description,
                                            Task<QString> (*body)(Repo, Totals)) {
        // The name serves twice: it is shown to clients and it is looked up in McpToolHints.
        // Renaming an energy tool can therefore change which kind of handler it gets.
        const QString n = QString::fromUtf8(name);
        // In the read-only branch the body must use the repository passed in as r, not the
        // captured one, or it would bypass the snapshot. Both closures hold their pointers by
        // value, since they outlive this function.
        ToolHandler handler =
            McpToolHints::readOnly(n)
                ? readHandlerOf(repo, ReadBody([totals, body](Repo r, Json) { return body(std::move(r), totals); }))
                : ToolHandler([repo, totals, body](Json) { return body(repo, totals); });
        // The energy tools take no arguments, so their schema is always the empty one and both
        // closures ignore the JSON they receive.
        return McpTool{n, QString::fromUtf8(description), inputSchema(), std::move(handler)};
    };
    // For the bodies with the usual repository and JSON parameters. The reference to repo is fine
    // only because this helper ends with the function.
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // Descriptions contain characters beyond ASCII, such as the long dash, so they are decoded as
    // UTF-8.
    const auto text = [](const char* description) { return schemaProperty("string", QString::fromUtf8(description)); };
    // Shared by the revive and dismiss tools, which both act on an id from the same candidate
    // list.
    const Json capsuleId = text("The task id, from get_time_capsule_candidates.");
    std::vector<McpTool> tools;
    tools.push_back(energyTool("suggest_energy_order",
                         "Suggest a reordering of what is left of today, so heavier tasks land in the hours this person "
                         "has actually finished things in before. A heuristic from real history only \u2014 no model, "
                         "no network. Read-only; use apply_energy_order to actually move anything.",
                         &suggestEnergyOrder));
    // Goes through the same helper as the suggestion. As a tool that writes, it takes the other
    // branch and gets the repository itself rather than a snapshot.
    tools.push_back(energyTool("apply_energy_order",
                         "Apply the current energy-based reordering suggestion to the rest of today, in one undo step. "
                         "Recomputes the suggestion fresh rather than reusing a previous suggest_energy_order call, so "
                         "check it is still what you want if time has passed.",
                         &applyEnergyOrder));
    tools.push_back(tool("get_time_capsule_candidates",
                         "List long-lapsed missed or cancelled tasks worth a quiet \"still want this?\" \u2014 each is "
                         "offered only once. Use revive_from_capsule to bring one back, or "
                         "dismiss_time_capsule_candidate to wave it away without reviving it.",
                         inputSchema(), &getTimeCapsuleCandidates));
    tools.push_back(tool("revive_from_capsule",
                         "Bring a long-lapsed task back onto the schedule right now, as a fresh duplicate, and stop "
                         "offering it as a capsule candidate.",
                         inputSchema({{"id", capsuleId}}, {"id"}), &reviveFromCapsule));
    tools.push_back(tool("dismiss_time_capsule_candidate",
                         "Wave away a long-lapsed task without reviving it \u2014 it stops being offered as a candidate, "
                         "but is otherwise untouched.",
                         inputSchema({{"id", capsuleId}}, {"id"}), &dismissTimeCapsuleCandidate));
    tools.push_back(tool("import_challenge_pack",
                         "Lay a named multi-day plan (a \"30-day reading challenge\"-style pack) onto the timeline, "
                         "starting on a given date. Every day in the pack shares one streak, the same as a repeating "
                         "task. Give the pack as the JSON text build_pack_from produces, or one a person shared.",
                         inputSchema({{"pack", text("The pack, as JSON text.")},
                                      {"from", text("ISO 8601 date to start on.")}},
                                     {"pack", "from"}),
                         &importChallengePack));
    // "description" is left out of the required list, in step with the empty string buildPackFrom
    // falls back to.
    tools.push_back(tool("build_pack_from",
                         "Turn an existing run of tasks into a shareable challenge pack, returned as JSON text \u2014 "
                         "hand it to import_challenge_pack (here or elsewhere) to lay the same plan down again.",
                         inputSchema({{"ids", schemaProperty("array", QStringLiteral("The task ids to include, in any "
                                                                                     "order \u2014 they are re-sorted "
                                                                                     "by time."),
                                                             Json{{"type", "string"}})},
                                      {"name", text("What to call the pack.")},
                                      {"description", text("Optional one-line summary.")}},
                                     {"ids", "name"}),
                         &buildPackFrom));
    // Clients see the tools in the order they were added above, so a new one belongs at its
    // intended place in the list.
    return tools;
}

} // namespace tavrin::mcp
