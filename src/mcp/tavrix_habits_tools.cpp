/*
 * Lets a client arrange sub-tasks, habit stacks and rewards, and reset the home dashboard, through
 * the shared task repository. Each handler reads its arguments, awaits the repository and words
 * the outcome as text. Listings print ids in square brackets, and those ids are what the changing
 * calls expect as input. Where the repository reports a refusal, through false or an empty
 * optional, the handler throws RpcInvalidParams; an empty listing is an ordinary reply. The
 * builder at the end registers the handlers with their schemas.
 */
#include "mcp/tavrix_habits_tools.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/tool_args.h"
#include "mcp/tool_replies.h"
#include "models/habits/rewards.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository_collections.h"
#include "state/repository/task_repository_recurrence.h"

#include <QStringList>

#include <limits>

namespace tavrin::mcp {

namespace {

using data::TaskBlock;
using Repo = std::shared_ptr<state::TaskRepository>;

// A title of nothing but spaces would leave a listing line starting with a bare dash, so it is
// replaced: "  " becomes "(untitled)" and " Run " becomes "Run".
QString trimmedTitle(const TaskBlock& block)
{
    const QString title = block.title.trimmed();
    return title.isEmpty() ? QStringLiteral("(untitled)") : title;
}

// ---- sub-tasks ----

Task<QString> setTaskParent(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // A missing parentId is a request in itself: the empty optional is passed on and takes the
    // task out from under its parent.
    const std::optional<QString> parentId = optionalString(args, "parentId");
    // The repository answers with a single bool for several kinds of refusal, so the message has
    // to name them together. The negation applies to the awaited result, not to the task object.
    if (!co_await repo->setParent(row.id, parentId))
        throw RpcInvalidParams(QStringLiteral(
            "Could not set that parent \u2014 check it exists and that neither task already has the other role (a "
            "parent can't also be a sub-task, and vice versa)."));
    // Checked after the change has succeeded, which also makes the dereference below valid. The
    // new parent is shown by its id because its row is not loaded here.
    if (!parentId)
        co_return QStringLiteral("Removed ") + quoted(row.title) + QStringLiteral(" from its parent.");
    co_return QStringLiteral("Filed ") + quoted(row.title) + QStringLiteral(" under [") + *parentId +
        QStringLiteral("].");
}

Task<QString> listSubtasks(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    const QList<TaskBlock> children = co_await repo->subtasksOf(row.id);
    if (children.isEmpty())
        co_return quoted(row.title) + QStringLiteral(" has no sub-tasks.");
    // The progress is a second read and may come back empty. The header then falls back on the
    // list just fetched: three children without a progress value give "0 of 3 done:".
    const auto progress = co_await repo->subtaskProgress(row.id);
    const qsizetype done = progress ? progress->done : 0;
    const qsizetype total = progress ? progress->total : children.size();
    QStringList out;
    // The stored state goes through the enum and back to a name, so the word printed is the enum's
    // own and not the raw column text.
    for (const TaskBlock& child : children)
        out.append(trimmedTitle(child) + QStringLiteral(" \u2014 ") +
                   models::toName(models::BlockStateX::fromName(child.state)) + QStringLiteral("  [") + child.id +
                   QStringLiteral("]"));
    // The numbers are filled in before the child lines are appended. Done the other way round, a
    // title containing %1 or %2 would be taken for a placeholder.
    co_return QStringLiteral("%1 of %2 done:\n").arg(done).arg(total) + lines(out);
}

Task<QString> addSubtask(Repo repo, Json args)
{
    // The id argument names the parent here, not the sub-task to be made.
    const TaskBlock parent = co_await requireBlock(*repo->database(), args);
    // The title may be left out and is then passed on as an empty string. The reply quotes the
    // title of the child that comes back, so it shows what the repository made of it.
    const QString title = optionalString(args, "title").value_or(QString());
    const auto child = co_await repo->addSubtask(parent.id, title);
    // An empty result is reported as the one-level rule: a task that is itself a sub-task takes no
    // children.
    if (!child)
        throw RpcInvalidParams(quoted(parent.title) +
                               QStringLiteral(" cannot take sub-tasks \u2014 it is itself a sub-task of something "
                                              "else."));
    co_return QStringLiteral("Added sub-task ") + quoted(child->title) + QStringLiteral(" under ") +
        quoted(parent.title) + QStringLiteral("  [") + child->id + QStringLiteral("].");
}

// ---- habit stacks ----

Task<QString> listHabitStacks(Repo repo, Json)
{
    const auto stacks = co_await repo->stackSummaries();
    if (stacks.isEmpty())
        co_return QStringLiteral("No habit stacks.");
    QStringList out;
    // Each line ends with the stack's id, which the tools taking a stackId need.
    for (const auto& s : stacks)
        out.append(s.stack.name + QStringLiteral(" \u2014 ") + plural(s.members, QStringLiteral("task")) +
                   QStringLiteral(", ") + plural(s.streak, QStringLiteral("day")) + QStringLiteral(" streak  [") +
                   s.stack.id + QStringLiteral("]"));
    co_return lines(out);
}

Task<QString> createHabitStack(Repo repo, Json args)
{
    const QString name = requiredString(args, "name");
    const Json* ids = json::member(args, "ids");
    // The pointer test comes first because member() gives null when the key is absent. A single id
    // sent as plain text is refused, while an empty array passes.
    if (!ids || !ids->is_array())
        throw RpcInvalidParams(quoted(QStringLiteral("ids")) + QStringLiteral(" must be an array of task ids"));
    const QStringList taskIds = itemTexts(*ids);
    const data::HabitStack stack = co_await repo->createStack(name, taskIds);
    // The number in the reply is the count of ids read from the request, not a count taken from
    // the stack that was created.
    co_return QStringLiteral("Created the habit stack ") + quoted(name) + QStringLiteral(" with ") +
        plural(taskIds.size(), QStringLiteral("task")) + QStringLiteral("  [") + stack.id + QStringLiteral("].");
}

Task<QString> addToHabitStack(Repo repo, Json args)
{
    const QString stackId = requiredString(args, "stackId");
    // Two ids are in play: stackId names the stack, and the task is looked up from the same
    // arguments. The lookup supplies both the id to add and the title for the reply.
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    co_await repo->addToStack(stackId, row.id);
    co_return QStringLiteral("Added ") + quoted(row.title) + QStringLiteral(" to the habit stack.");
}

Task<QString> removeFromHabitStack(Repo repo, Json args)
{
    const TaskBlock row = co_await requireBlock(*repo->database(), args);
    // The task's id is enough; the caller does not have to know which stack it belongs to.
    co_await repo->removeFromStack(row.id);
    co_return QStringLiteral("Removed ") + quoted(row.title) + QStringLiteral(" from its habit stack.");
}

Task<QString> deleteHabitStack(Repo repo, Json args)
{
    // The argument is evaluated before the repository call, so a request without a stackId throws
    // before anything is deleted.
    co_await repo->deleteStack(requiredString(args, "stackId"));
    co_return QStringLiteral("Deleted the habit stack.");
}

Task<QString> getHabitStackTasks(Repo repo, Json args)
{
    const QList<TaskBlock> members = co_await repo->blocksInStack(requiredString(args, "stackId"));
    if (members.isEmpty())
        co_return QStringLiteral("No tasks in that habit stack.");
    QStringList out;
    for (const TaskBlock& b : members)
        out.append(shortTaskLine(b));
    co_return lines(out);
}

// ---- rewards and the dashboard ----

Task<QString> listRewards(Repo repo, Json)
{
    const auto row = co_await repo->database()->getAppStats();
    // Without a stats row the balance counts as 0 and decode is given an empty optional, so a
    // store that has none still gets a proper reply. The explicit std::optional<QString> is needed
    // because the two branches of the conditional would otherwise have no common type.
    const qint64 balance = row ? row->rewardPoints : 0;
    const QList<models::Reward> rewards =
        models::Reward::decode(row ? std::optional<QString>(row->rewardsJson) : std::nullopt);
    // Built ahead of the empty check so that the balance is shown even when no rewards exist.
    const QString head = QStringLiteral("Balance: ") + plural(balance, QStringLiteral("point")) + QStringLiteral(".\n");
    if (rewards.isEmpty())
        co_return head + QStringLiteral("No rewards set up.");
    QStringList out;
    for (const models::Reward& r : rewards)
        out.append(r.name + QStringLiteral(" \u2014 ") + plural(r.cost, QStringLiteral("point")) +
                   QStringLiteral("  [") + r.id + QStringLiteral("]"));
    co_return head + lines(out);
}

Task<QString> addReward(Repo repo, Json args)
{
    const QString name = requiredString(args, "name");
    // Read as 64 bits so that the range checks see the number that was sent, before it is
    // narrowed.
    const qint64 cost = requiredInt(args, "cost");
    // Zero is refused along with negative numbers; the lowest accepted cost is 1.
    if (cost < 1)
        throw RpcInvalidParams(quoted(QStringLiteral("cost")) +
                               QStringLiteral(" must be a positive number of points."));
    // Narrowing would turn 4294967297 into a cost of 1.
    if (cost > std::numeric_limits<int>::max())
        throw RpcInvalidParams(quoted(QStringLiteral("cost")) +
                               QStringLiteral(" is out of range: it must lie between 1 and 2147483647"));
    // The cast loses nothing, since cost lies between 1 and the largest int by now.
    co_await repo->addReward(name, int(cost));
    co_return QStringLiteral("Added the reward ") + quoted(name) + QStringLiteral(" (") + QString::number(cost) +
        QStringLiteral(" points).");
}

Task<QString> removeReward(Repo repo, Json args)
{
    co_await repo->removeReward(requiredString(args, "id"));
    co_return QStringLiteral("Removed the reward.");
}

Task<QString> redeemReward(Repo repo, Json args)
{
    // Existence and balance are both judged inside this one call, with no separate read here whose
    // answer could be out of date by the time the points are spent. False stands for either case,
    // hence the wording of the message.
    if (!co_await repo->redeemReward(requiredString(args, "id")))
        throw RpcInvalidParams(QStringLiteral("Could not redeem that reward \u2014 either it does not exist or there "
                                              "are not enough points saved up."));
    co_return QStringLiteral("Redeemed the reward.");
}

Task<QString> resetHeroLayout(Repo repo, Json)
{
    co_await repo->resetHeroLayout();
    co_return QStringLiteral("Reset the home dashboard to its default layout.");
}

} // namespace

// Registration order is the order in which the tools are listed, and the header states it together
// with their number, so a tool added or moved here has to be reflected there.
std::vector<McpTool> buildTavrixHabitsTools(std::shared_ptr<state::TaskRepository> repo)
{
    const auto tool = [&repo](const char* name, const char* description, Json schema, ToolBody body) {
        return toolOf(repo, name, description, std::move(schema), body);
    };
    // The literals are narrow strings and some hold a dash outside ASCII, so they are decoded as
    // UTF-8 and not as Latin-1.
    const auto text = [](const char* description) {
        return schemaProperty("string", QString::fromUtf8(description));
    };
    // These small factories build a new schema on each call, because the schema is moved into the
    // tool it is made for. Capturing text by reference is fine as they are used only before this
    // function returns.
    const auto stackIdOnly = [&text] {
        return inputSchema({{"stackId", text("The stack id, from list_habit_stacks.")}}, {"stackId"});
    };
    // The parent and reward schemas share the key "id" and differ in its description, which is how
    // a client learns which kind of id is wanted.
    const auto parentIdOnly = [&text] { return inputSchema({{"id", text("The parent task id.")}}, {"id"}); };
    const auto rewardIdOnly = [&text] { return inputSchema({{"id", text("The reward id, from list_rewards.")}}, {"id"}); };

    std::vector<McpTool> tools;
    // Leaving parentId out of the required list is what makes removal from a parent possible.
    tools.push_back(tool("set_task_parent",
                         "File a task under another as its sub-task, or omit \"parentId\" to remove it from its "
                         "parent. Capped at one level \u2014 a task that already has children cannot itself become a "
                         "sub-task, and vice versa.",
                         inputSchema({{"id", idProperty()},
                                      {"parentId", text("The task id to file it under. Omit to remove it from its "
                                                        "parent.")}},
                                     {"id"}),
                         &setTaskParent));
    tools.push_back(tool("list_subtasks", "List a task's sub-tasks, soonest first, with how many are finished.",
                         parentIdOnly(), &listSubtasks));
    // Only the parent id is required, in line with addSubtask, which accepts a missing title.
    tools.push_back(tool("add_subtask",
                         "Create a new sub-task under a task, scheduled to start inside the parent's own span.",
                         inputSchema({{"id", text("The parent task id.")}, {"title", text("What to call it.")}},
                                     {"id"}),
                         &addSubtask));
    tools.push_back(tool("list_habit_stacks",
                         "List named routines \u2014 groups of tasks whose parts share one combined streak \u2014 "
                         "with their member count and current streak.",
                         inputSchema(), &listHabitStacks));
    // The third argument describes the array's elements as strings. The handler still tests for an
    // array itself, so it does not depend on the client having followed the schema.
    tools.push_back(tool("create_habit_stack",
                         "Bind several tasks into a named routine that shares one combined streak.",
                         inputSchema({{"name", text("What to call the routine.")},
                                      {"ids", schemaProperty("array", QStringLiteral("The task ids to include."),
                                                             Json{{"type", "string"}})}},
                                     {"name", "ids"}),
                         &createHabitStack));
    tools.push_back(tool("add_to_habit_stack", "Add one more task to an existing habit stack.",
                         inputSchema({{"stackId", text("The stack id, from list_habit_stacks.")},
                                      {"id", text("The task id to add.")}},
                                     {"stackId", "id"}),
                         &addToHabitStack));
    tools.push_back(tool("remove_from_habit_stack",
                         "Remove a task from whichever habit stack it belongs to. The task itself is kept.",
                         inputSchema({{"id", idProperty()}}, {"id"}), &removeFromHabitStack));
    tools.push_back(tool("delete_habit_stack",
                         "Delete a habit stack itself. Its tasks are kept \u2014 they just stop sharing a streak.",
                         stackIdOnly(), &deleteHabitStack));
    tools.push_back(tool("get_habit_stack_tasks", "List the tasks belonging to one habit stack.", stackIdOnly(),
                         &getHabitStackTasks));
    tools.push_back(tool("list_rewards",
                         "List the rewards set up to spend earned points on, and the current point balance.",
                         inputSchema(), &listRewards));
    // The schema gives the type and the description says the cost must be positive; the limits
    // themselves are enforced in addReward.
    tools.push_back(tool("add_reward", "Add something to the rewards shop and what it costs in earned points.",
                         inputSchema({{"name", text("What the reward is.")},
                                      {"cost", schemaProperty("integer", QStringLiteral("How many points it costs. "
                                                                                        "Must be positive."))}},
                                     {"name", "cost"}),
                         &addReward));
    tools.push_back(tool("remove_reward", "Remove a reward from the shop.", rewardIdOnly(), &removeReward));
    tools.push_back(tool("redeem_reward", "Spend the points a reward costs, if there are enough saved up.",
                         rewardIdOnly(), &redeemReward));
    tools.push_back(tool("reset_hero_layout",
                         "Reset the home dashboard's widget arrangement back to its default \u2014 every widget "
                         "returns to the dock. Rearranging widgets into place is a visual, drag-based action with no "
                         "tool of its own here; this only covers starting over.",
                         inputSchema(), &resetHeroLayout));
    return tools;
}

} // namespace tavrin::mcp
