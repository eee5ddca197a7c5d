/*
 * Checks the habit tools: tests seed rows directly in the store, call a tool by name with JSON,
 * compare the reply word for word, and read the row, the stats record or the undo state to see
 * what was kept. Parents and stacks are the parentId and streakGroupId of ordinary task rows,
 * while rewards, points and the dashboard layout live in a single stats record. Generated ids are
 * not known beforehand, so they are cut out of a reply or decoded from the stored JSON before a
 * later call can use them.
 */
#include "mcp/tavrix_habits_tools.h"
#include "models/dashboard/hero_layout.h"
#include "models/habits/rewards.h"
#include "tool_fixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;

// One text covers several causes, so the table that uses it prints the cause when a check fails.
// Like the constant below, it is a narrow string with a non-ASCII dash, hence the fromUtf8 where
// it is compared.
const char* const kParentRefused =
    "Could not set that parent \u2014 check it exists and that neither task already has the other role (a parent "
    "can't also be a sub-task, and vice versa).";
// An unknown id and a short balance give the same text, so a caller cannot tell them apart by it.
const char* const kRedeemRefused =
    "Could not redeem that reward \u2014 either it does not exist or there are not enough points saved up.";

class HabitsToolsTest : public test::ToolsTest {
protected:
    // Writes the row directly, without the checks of set_task_parent, so a test can also store
    // what that tool would not produce, such as an unknown state.
    void child(const QString& id, const QString& parent, const DateTime& start, const DateTime& end,
               const QString& state = QStringLiteral("upcoming"))
    {
        auto b = block(id, start, end);
        b.parentId = parent;
        b.state = state;
        b.trackId = QStringLiteral("default");
        put(b);
    }
    // Sets the balance, it does not add to it. Only the id and the points are filled in, and the
    // other columns keep their values, which lets a test change the balance after adding rewards.
    void storePoints(qint64 n)
    {
        data::AppStatsCompanion c;
        c.id = QStringLiteral("singleton");
        c.rewardPoints = n;
        wait(db->upsertAppStats(c));
    }
    std::optional<data::AppStat> stats() { return wait(db->getAppStats()); }
    // The id that closes a reply: "…  [<id>]" or "…  [<id>]."
    static QString idIn(const QString& reply)
    {
        // Anchored at the end, so earlier brackets are passed over: "Tidy [ab]  [c1]." gives c1. A
        // reply that does not close with an id gives an empty string.
        const auto m = QRegularExpression(QStringLiteral("\\[([^\\]]+)\\]\\.?$")).match(reply);
        return m.hasMatch() ? m.captured(1) : QString();
    }
};

TEST_F(HabitsToolsTest, TheSetHasItsFourteenToolsInOrder)
{
    QStringList names;
    for (const McpTool& t : buildTavrixHabitsTools(repo))
        names.append(t.name);
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("set_task_parent list_subtasks add_subtask list_habit_stacks create_habit_stack "
                             "add_to_habit_stack remove_from_habit_stack delete_habit_stack get_habit_stack_tasks "
                             "list_rewards add_reward remove_reward redeem_reward reset_hero_layout"));
    // Compared as text, so the order of the keys counts as well as their values: type, properties,
    // required, and name before ids.
    EXPECT_EQ(tool("create_habit_stack").inputSchema.dump(),
              R"({"type":"object","properties":{"name":{"type":"string","description":"What to call the routine."},)"
              R"("ids":{"type":"array","items":{"type":"string"},"description":"The task ids to include."}},)"
              R"("required":["name","ids"]})");
    EXPECT_EQ(tool("add_reward").inputSchema["properties"]["cost"]["type"], "integer");
    EXPECT_EQ(tool("list_rewards").inputSchema.dump(), R"({"type":"object","properties":{}})");
    // parentId is not required because leaving it out is how a task is taken from its parent.
    EXPECT_EQ(tool("set_task_parent").inputSchema["required"], Json::array({"id"}));
}

TEST_F(HabitsToolsTest, ParentsAreFiledRemovedAndRefused)
{
    put(QStringLiteral("p"), at(9), at(10));
    put(QStringLiteral("c"), at(11), at(12));
    put(QStringLiteral("q"), at(13), at(14));
    EXPECT_EQ(call("set_task_parent", R"({"id": "c", "parentId": "p"})"), QStringLiteral("Filed \"Task c\" under [p]."));
    EXPECT_EQ(row(QStringLiteral("c"))->parentId, QStringLiteral("p"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Set parent"));

    // These rows rely on c being filed under p above. Parents go one level deep: q cannot go under
    // c, which is a child, and p cannot go under q, because p has a child.
    const struct {
        const char* args;
        const char* why;
    } refused[] = {
        {R"({"id": "q", "parentId": "q"})", "its own parent"},
        {R"({"id": "q", "parentId": "c"})", "the parent is a sub-task"},
        {R"({"id": "p", "parentId": "q"})", "the child has children"},
        {R"({"id": "q", "parentId": ""})", "no task has the empty id"},
        {R"({"id": "q", "parentId": "nobody"})", "a missing parent"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(refusal("set_task_parent", r.args), QString::fromUtf8(kParentRefused)) << r.why;
    EXPECT_FALSE(row(QStringLiteral("q"))->parentId);
    EXPECT_EQ(refusal("set_task_parent", R"({"id": "q", "parentId": 5})"), QStringLiteral("\"parentId\" must be a string"));

    // A missing or null parentId removes the parent, unlike the empty string above, which is taken
    // as an id and refused.
    EXPECT_EQ(call("set_task_parent", R"({"id": "c"})"), QStringLiteral("Removed \"Task c\" from its parent."));
    EXPECT_FALSE(row(QStringLiteral("c"))->parentId);
    // Also a step when there was no parent to remove.
    const int steps = undo->undoCount();
    EXPECT_EQ(call("set_task_parent", R"({"id": "q", "parentId": null})"),
              QStringLiteral("Removed \"Task q\" from its parent."));
    EXPECT_EQ(undo->undoCount(), steps + 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Remove from parent"));
}

TEST_F(HabitsToolsTest, SubtasksAreListedWithTheirProgress)
{
    put(QStringLiteral("p"), at(9), at(10));
    EXPECT_EQ(call("list_subtasks", R"({"id": "p"})"), QStringLiteral("\"Task p\" has no sub-tasks."));
    // Stored out of order to show the sorting by start: a at 09:00 is listed before b at 09:30.
    child(QStringLiteral("b"), QStringLiteral("p"), at(9, 30), at(9, 45), QStringLiteral("completed"));
    // A state that is not recognised is listed as upcoming and does not count as done.
    child(QStringLiteral("a"), QStringLiteral("p"), at(9), at(9, 30), QStringLiteral("no such state"));
    auto blank = block(QStringLiteral("z"), at(9, 45), at(10));
    blank.title = QStringLiteral("   ");
    blank.parentId = QStringLiteral("p");
    put(blank);
    // A deleted child is left out of both the lines and the total, which is why four stored
    // children give "1 of 3".
    auto gone = block(QStringLiteral("gone"), at(8), at(9));
    gone.parentId = QStringLiteral("p");
    gone.deleted = true;
    put(gone);
    EXPECT_EQ(call("list_subtasks", R"({"id": "p"})"),
              QStringLiteral("1 of 3 done:\n"
                             "Task a \u2014 upcoming  [a]\n"
                             "Task b \u2014 completed  [b]\n"
                             "(untitled) \u2014 upcoming  [z]"));
}

TEST_F(HabitsToolsTest, SubtasksAreAddedAfterTheLastOne)
{
    put(QStringLiteral("p"), at(9), at(10));
    child(QStringLiteral("a"), QStringLiteral("p"), at(9), at(9, 30));
    child(QStringLiteral("b"), QStringLiteral("p"), at(9, 15), at(9, 45));
    // The new sub-task starts where b ends, at 09:45, and lasts 30 minutes to 10:15, so it may run
    // past the parent's end at 10:00.
    const QString reply = call("add_subtask", R"({"id": "p", "title": "Stretch"})");
    const QString id = idIn(reply);
    EXPECT_EQ(reply, QStringLiteral("Added sub-task \"Stretch\" under \"Task p\"  [%1].").arg(id));
    const auto made = row(id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parentId, QStringLiteral("p"));
    EXPECT_EQ(made->start, at(9, 45));
    EXPECT_EQ(made->end, at(10, 15));
    // Newest first: the block is created and then filed under its parent, as two undo steps.
    // Collecting the labels undoes those steps, so the new row has to be read before this.
    EXPECT_EQ(undoLabels().mid(0, 2), (QStringList{QStringLiteral("Set parent"), QStringLiteral("Create block")}));

    // No title: the empty one, shown as two quotes.
    put(QStringLiteral("r"), at(15), at(16));
    const QString untitled = call("add_subtask", R"({"id": "r"})");
    EXPECT_EQ(untitled, QStringLiteral("Added sub-task \"\" under \"Task r\"  [%1].").arg(idIn(untitled)));
    EXPECT_EQ(row(idIn(untitled))->title, QString());

    child(QStringLiteral("s"), QStringLiteral("r"), at(15), at(15, 30));
    EXPECT_EQ(refusal("add_subtask", R"({"id": "s", "title": "x"})"),
              QStringLiteral("\"Task s\" cannot take sub-tasks \u2014 it is itself a sub-task of something else."));
    EXPECT_EQ(refusal("add_subtask", R"({"id": "nobody"})"),
              QStringLiteral("No task with id \"nobody\". Use list_tasks or search_tasks to find one."));
}

TEST_F(HabitsToolsTest, StacksAreMadeJoinedLeftAndDeleted)
{
    EXPECT_EQ(call("list_habit_stacks"), QStringLiteral("No habit stacks."));
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(11), at(12));

    // Ids are counted as given; one that names no task is skipped.
    const QString made = call("create_habit_stack", R"({"name": " Morning ", "ids": ["a", "ghost", 7]})");
    const QString stack = idIn(made);
    EXPECT_EQ(made, QStringLiteral("Created the habit stack \"Morning\" with 3 tasks  [%1].").arg(stack));
    EXPECT_EQ(row(QStringLiteral("a"))->streakGroupId, stack);
    EXPECT_EQ(call("list_habit_stacks"), QStringLiteral("Morning \u2014 1 task, 0 days streak  [%1]").arg(stack));

    for (const char* args : {R"({"name": "x"})", R"({"name": "x", "ids": "a"})", R"({"name": "x", "ids": null})"})
        EXPECT_EQ(refusal("create_habit_stack", args), QStringLiteral("\"ids\" must be an array of task ids")) << args;
    EXPECT_EQ(refusal("create_habit_stack", R"({"name": "  ", "ids": []})"),
              QStringLiteral("\"name\" is required and must be a non-empty string"));

    EXPECT_EQ(call("add_to_habit_stack", QStringLiteral(R"({"stackId": "%1", "id": "b"})").arg(stack).toUtf8()),
              QStringLiteral("Added \"Task b\" to the habit stack."));
    EXPECT_EQ(call("get_habit_stack_tasks", QStringLiteral(R"({"stackId": "%1"})").arg(stack).toUtf8()),
              QStringLiteral("Task a  [a]\nTask b  [b]"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Add to stack"));

    // A stack id is not looked up.
    EXPECT_EQ(call("add_to_habit_stack", R"({"stackId": "loose", "id": "b"})"),
              QStringLiteral("Added \"Task b\" to the habit stack."));
    // b has moved: a row holds one streakGroupId, so joining "loose" took it out of the first
    // stack.
    EXPECT_EQ(call("get_habit_stack_tasks", R"({"stackId": "loose"})"), QStringLiteral("Task b  [b]"));
    EXPECT_EQ(refusal("add_to_habit_stack", R"({"id": "b"})"),
              QStringLiteral("\"stackId\" is required and must be a non-empty string"));

    EXPECT_EQ(call("remove_from_habit_stack", R"({"id": "b"})"), QStringLiteral("Removed \"Task b\" from its habit stack."));
    EXPECT_FALSE(row(QStringLiteral("b"))->streakGroupId);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Remove from stack"));

    EXPECT_EQ(call("delete_habit_stack", QStringLiteral(R"({"stackId": "%1"})").arg(stack).toUtf8()),
              QStringLiteral("Deleted the habit stack."));
    EXPECT_EQ(call("delete_habit_stack", R"({"stackId": "never"})"), QStringLiteral("Deleted the habit stack."));
    // The tasks outlive their stack; only their link to it is cleared.
    EXPECT_TRUE(row(QStringLiteral("a")));
    EXPECT_FALSE(row(QStringLiteral("a"))->streakGroupId);
    EXPECT_EQ(call("get_habit_stack_tasks", QStringLiteral(R"({"stackId": "%1"})").arg(stack).toUtf8()),
              QStringLiteral("No tasks in that habit stack."));
    EXPECT_EQ(call("list_habit_stacks"), QStringLiteral("No habit stacks."));
}

TEST_F(HabitsToolsTest, RewardsAreListedAddedAndRemoved)
{
    EXPECT_EQ(call("list_rewards"), QStringLiteral("Balance: 0 points.\nNo rewards set up."));
    storePoints(1);
    EXPECT_EQ(call("list_rewards"), QStringLiteral("Balance: 1 point.\nNo rewards set up."));

    // A cost may come as a number, a numeric string or a float without a fraction, and the name is
    // trimmed.
    const struct {
        const char* args;
        const char* reply;
    } added[] = {
        {R"({"name": " Coffee ", "cost": 1})", "Added the reward \"Coffee\" (1 points)."},
        {R"({"name": "Film", "cost": "5"})", "Added the reward \"Film\" (5 points)."},
        {R"({"name": "Nap", "cost": 5.0})", "Added the reward \"Nap\" (5 points)."},
    };
    for (const auto& a : added)
        EXPECT_EQ(call("add_reward", a.args), QString::fromUtf8(a.reply)) << a.args;

    // Two of these costs, -4294967295 and 4294967297, differ from 1 by exactly 2^32, so cutting
    // either to 32 bits before the check would let it pass as 1. 2147483648 is one past the upper
    // limit. Whole numbers below 1 get the "positive" text, and those that are too large get the
    // range.
    const struct {
        const char* args;
        const char* text;
    } refused[] = {
        {R"({"name": "x", "cost": 0})", "\"cost\" must be a positive number of points."},
        {R"({"name": "x", "cost": -4294967295})", "\"cost\" must be a positive number of points."},
        {R"({"name": "x", "cost": 4294967297})", "\"cost\" is out of range: it must lie between 1 and 2147483647"},
        {R"({"name": "x", "cost": 2147483648})", "\"cost\" is out of range: it must lie between 1 and 2147483647"},
        {R"({"name": "x", "cost": 2.5})", "\"cost\" must be a whole number"},
        {R"({"name": "x"})", "\"cost\" is required and must be a whole number"},
        {R"({"cost": 3})", "\"name\" is required and must be a non-empty string"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(refusal("add_reward", r.args), QString::fromUtf8(r.text)) << r.args;

    // Three rewards, so none of the refused calls stored one. They keep the order in which they
    // were added.
    const auto rewards = models::Reward::decode(stats()->rewardsJson);
    ASSERT_EQ(rewards.size(), 3);
    EXPECT_EQ(call("list_rewards"), QStringLiteral("Balance: 1 point.\n"
                                                   "Coffee \u2014 1 point  [%1]\n"
                                                   "Film \u2014 5 points  [%2]\n"
                                                   "Nap \u2014 5 points  [%3]")
                                        .arg(rewards[0].id, rewards[1].id, rewards[2].id));

    EXPECT_EQ(call("remove_reward", QStringLiteral(R"({"id": "%1"})").arg(rewards[1].id).toUtf8()),
              QStringLiteral("Removed the reward."));
    EXPECT_EQ(call("remove_reward", R"({"id": "none"})"), QStringLiteral("Removed the reward."));
    EXPECT_EQ(models::Reward::decode(stats()->rewardsJson), (QList<models::Reward>{rewards[0], rewards[2]}));
    EXPECT_EQ(stats()->rewardPoints, 1);
}

TEST_F(HabitsToolsTest, RedeemingSpendsTheBalanceOnce)
{
    call("add_reward", R"({"name": "Coffee", "cost": 30})");
    const QString id = models::Reward::decode(stats()->rewardsJson).value(0).id;
    const QByteArray args = QStringLiteral(R"({"id": "%1"})").arg(id).toUtf8();
    storePoints(29);
    EXPECT_EQ(refusal("redeem_reward", args), QString::fromUtf8(kRedeemRefused));
    EXPECT_EQ(refusal("redeem_reward", R"({"id": "unknown"})"), QString::fromUtf8(kRedeemRefused));
    EXPECT_EQ(stats()->rewardPoints, 29);

    // An exact balance is enough: 30 - 30 leaves 0, and the next try is refused. The reward itself
    // stays in the list and can be redeemed again once there are points.
    storePoints(30);
    EXPECT_EQ(call("redeem_reward", args), QStringLiteral("Redeemed the reward."));
    EXPECT_EQ(stats()->rewardPoints, 0);
    EXPECT_EQ(refusal("redeem_reward", args), QString::fromUtf8(kRedeemRefused));
    EXPECT_TRUE(call("list_rewards").endsWith(QStringLiteral("Coffee \u2014 30 points  [%1]").arg(id)));

    // Two calls at once against a balance that pays for one.
    storePoints(30);
    // Both handlers are called before either task is waited for, so the two calls can overlap.
    // Going through call would finish the first before the second began.
    auto first = tool("redeem_reward").handler(json::parse(args));
    auto second = tool("redeem_reward").handler(json::parse(args));
    int redeemed = 0;
    QStringList refusals;
    for (auto* task : {&first, &second}) {
        // Either call may win; the test asks only for one success, one refusal and a final balance
        // of 0, where paying twice would give -30. An exception of another type is not caught here
        // and fails the test.
        try {
            EXPECT_EQ(wait(std::move(*task)), QStringLiteral("Redeemed the reward."));
            ++redeemed;
        } catch (const RpcInvalidParams& e) {
            refusals.append(e.message());
        }
    }
    EXPECT_EQ(redeemed, 1);
    EXPECT_EQ(refusals, QStringList{QString::fromUtf8(kRedeemRefused)});
    EXPECT_EQ(stats()->rewardPoints, 0);
}

TEST_F(HabitsToolsTest, ResettingTheDashboardDocksEveryTile)
{
    storePoints(12);
    wait(repo->setHeroLayout(models::HeroLayout::defaults()));
    // Makes sure the reset has something to change: the stored layout must differ from
    // allDocked(), which is what the reset writes.
    ASSERT_NE(stats()->heroLayoutJson, models::HeroLayout::allDocked().encode());
    EXPECT_EQ(call("reset_hero_layout"), QStringLiteral("Reset the home dashboard to its default layout."));
    EXPECT_EQ(stats()->heroLayoutJson, models::HeroLayout::allDocked().encode());
    // The points share a record with the layout, so this shows that the reset leaves them alone.
    EXPECT_EQ(stats()->rewardPoints, 12);
    // Layout changes stay out of undo: neither setHeroLayout nor the reset adds a step.
    EXPECT_EQ(undo->undoCount(), 0);
}

} // namespace
} // namespace tavrin::mcp
