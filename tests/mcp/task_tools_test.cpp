/*
 * Drives the task tools, from listing and creating to searching and the daily summary, and pins
 * the text they reply with and the rows they write. Tests seed blocks with put, or let create_task
 * make them, call a tool with JSON arguments, and compare the reply; the writing tools are also
 * checked through row, rows and the undo history. Replies and rows are both checked because some
 * refusals come after part of the work is already stored. The last test calls describeTask
 * directly, whose one-line form the list, create, update and search replies share.
 */
#include "mcp/task_tools.h"
#include "mcp/tavrix_tools.h"
#include "mcp/tool_args.h"
#include "models/tasks/tags_properties.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;
using json::Json;
using models::BlockState;

// The first id generated in a test has this fixed value, so a create reply can be compared in
// full. Later creations are matched by the start of the reply instead, which leaves their ids
// open.
const QString kFirstId = QStringLiteral("00000000-0000-4000-8000-000000000001");

class TaskToolsTest : public test::ToolsTest {};

TEST_F(TaskToolsTest, ListTasksFiltersSortsAndCuts)
{
    // Stored out of order, so the expected order can only come from sorting by start. The deleted
    // task and the tray task must both stay out of the default list.
    put(QStringLiteral("c"), at(11), at(12));
    put(QStringLiteral("a"), at(9), at(10));
    auto b = block(QStringLiteral("b"), at(10), at(11));
    b.state = QStringLiteral("active");
    b.priority = QStringLiteral("high");
    put(b);
    auto gone = block(QStringLiteral("gone"), at(9), at(10));
    gone.deleted = true;
    put(gone);
    auto tray = block(QStringLiteral("t"), at(13), at(14));
    tray.unscheduled = true;
    put(tray);

    EXPECT_EQ(call("list_tasks"),
              QStringLiteral("Task a — Mar 10, 2025 09:00–10:00 · upcoming  [a]\n"
                             "Task b — Mar 10, 2025 10:00–11:00 · active · high  [b]\n"
                             "Task c — Mar 10, 2025 11:00–12:00 · upcoming  [c]"));
    // A numeric string is accepted as a limit. Three tasks match and one is shown, so the last
    // line reports 2 more.
    EXPECT_EQ(call("list_tasks", R"({"limit": "1"})"),
              QStringLiteral("Task a — Mar 10, 2025 09:00–10:00 · upcoming  [a]\n"
                             "… and 2 more (raise limit to see them)."));
    // Both bounds are inclusive: a ends at the lower one, b starts at the upper one.
    EXPECT_EQ(call("list_tasks", R"({"from": "2025-03-10T10:00:00", "to": "2025-03-10T10:00:00"})"),
              QStringLiteral("Task a — Mar 10, 2025 09:00–10:00 · upcoming  [a]\n"
                             "Task b — Mar 10, 2025 10:00–11:00 · active · high  [b]"));
    EXPECT_EQ(call("list_tasks", R"({"state": "active"})"),
              QStringLiteral("Task b — Mar 10, 2025 10:00–11:00 · active · high  [b]"));
    // "scheduled": false turns the list round to tray tasks only, and they show "no time yet"
    // although a start is stored.
    EXPECT_EQ(call("list_tasks", R"({"scheduled": "false"})"), QStringLiteral("Task t — no time yet · upcoming  [t]"));
    EXPECT_EQ(call("list_tasks", R"({"state": "cancelled"})"), QStringLiteral("No tasks match."));
    EXPECT_EQ(call("list_tasks", R"({"from": "2025-03-11"})"), QStringLiteral("No tasks match."));

    // A limit below 1 and a fractional one get different texts, since only the second is of the
    // wrong type. State names must match exactly, so "Active" is refused. Booleans may be the
    // strings "true" or "false", but "yes" is neither.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"limit": 0})", "limit must be at least 1"},
        {R"({"limit": -3})", "limit must be at least 1"},
        {R"({"limit": 2.5})", "\"limit\" must be a whole number"},
        {R"({"state": "Active"})", "\"state\" must be one of: upcoming, active, completed, missed, partial, cancelled"},
        {R"({"from": "tomorrow"})", "\"from\" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00."},
        {R"({"to": "  "})", "\"to\" must be an ISO 8601 date string"},
        {R"({"scheduled": "yes"})", "\"scheduled\" must be true or false"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("list_tasks", r.args), QString::fromUtf8(r.text)) << r.args;
}

// The totals behind "… and N more" count every stored state, odd ones as
// upcoming, with or without bounds; equal starts keep their stored order.
TEST_F(TaskToolsTest, ListTasksCountsEveryStateItShowsAndCuts)
{
    // By start the six visible rows run odd1, c1, u1, u2, odd2, m1. "Completed" with a capital and
    // "weird" are not known state names, so both count as upcoming, which makes four upcoming rows
    // and only one completed.
    const struct {
        const char* id;
        int hour;
        const char* state;
    } rows[] = {{"u1", 9, "upcoming"}, {"u2", 9, "upcoming"}, {"c1", 8, "completed"}, {"odd1", 7, "Completed"},
                {"odd2", 12, "weird"},  {"m1", 14, "missed"}};
    for (const auto& r : rows) {
        auto b = block(QString::fromLatin1(r.id), at(r.hour), at(r.hour + 1));
        b.state = QString::fromLatin1(r.state);
        put(b);
    }
    auto gone = block(QStringLiteral("gone"), at(6), at(7));
    gone.state = QStringLiteral("completed");
    gone.deleted = true;
    put(gone);
    auto tray = block(QStringLiteral("tray"), at(5), at(6));
    tray.unscheduled = true;
    put(tray);

    // "more" is what is left after the cut. With "to" at 09:00, odd1, c1, u1 and u2 start in time,
    // so a limit of 1 leaves 3. With "from" at 09:30, odd1 and c1 have already ended, four rows
    // remain, and a limit of 2 leaves 2.
    const struct {
        const char* args;
        const char* ids;
        int more;
    } cases[] = {
        {R"({"limit": 3})", "odd1 c1 u1", 3},
        {R"({"state": "upcoming", "limit": 1})", "odd1", 3},
        {R"({"state": "completed", "limit": 1})", "c1", 0},
        {R"({"state": "missed"})", "m1", 0},
        {R"({"to": "2025-03-10T09:00:00", "limit": 1})", "odd1", 3},
        {R"({"to": "2025-03-10T09:00:00", "state": "upcoming", "limit": 2})", "odd1 u1", 1},
        {R"({"from": "2025-03-10T09:30:00", "limit": 2})", "u1 u2", 2},
        {R"({"scheduled": false})", "tray", 0},
    };
    for (const auto& c : cases) {
        QStringList lines = call("list_tasks", c.args).split(u'\n');
        const QString more = c.more ? QStringLiteral("\u2026 and %1 more (raise limit to see them).").arg(c.more) : QString();
        // The closing line is taken off before ids are read. When no more is expected it is not
        // looked for, and a stray one would be read as an id and fail the comparison below.
        if (c.more) {
            EXPECT_EQ(lines.last(), more) << c.args;
            lines.removeLast();
        }
        QStringList ids;
        // The id stands in the last pair of brackets on the line. Taking the part after the last
        // "[" keeps this right even if a title contains brackets.
        for (const QString& line : lines)
            ids << line.section(u'[', -1).chopped(1);
        EXPECT_EQ(ids.join(u' '), QString::fromLatin1(c.ids)) << c.args;
    }
}

TEST_F(TaskToolsTest, TrayTasksSortByTheirStoredStart)
{
    // "late" is both stored first and created first, at 06:00 against 07:00. Only sorting by the
    // stored start puts "early" ahead, even though the reply shows no time for either.
    auto late = block(QStringLiteral("late"), at(15), at(16));
    late.unscheduled = true;
    late.createdAt = at(6);
    put(late);
    auto early = block(QStringLiteral("early"), at(9), at(10));
    early.unscheduled = true;
    early.createdAt = at(7);
    put(early);
    EXPECT_EQ(call("list_tasks", R"({"scheduled": false})"),
              QStringLiteral("Task early — no time yet · upcoming  [early]\nTask late — no time yet · upcoming  [late]"));
}

TEST_F(TaskToolsTest, CreateTaskPlacesOrParksTheTask)
{
    // With no "end", the task gets one hour, and the title is trimmed before it is stored.
    EXPECT_EQ(call("create_task", R"({"title": "  Write report ", "start": "2025-03-10T09:00:00"})"),
              QStringLiteral("Created: Write report — Mar 10, 2025 09:00–10:00 · upcoming  [") + kFirstId +
                  QStringLiteral("]"));
    const auto made = row(kFirstId);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, QStringLiteral("Write report"));
    EXPECT_EQ(made->end, at(10));

    // The lane is taken at 09:00: the task goes to the earliest free time.
    const QString later = call("create_task", R"({"title": "Clash", "start": "2025-03-10T09:00:00Z"})");
    EXPECT_TRUE(later.startsWith(QStringLiteral("Created: Clash — Mar 10, 2025 10:00–11:00 · upcoming  ["))) << later.toStdString();

    // No start means the task is parked in the tray rather than placed at the present time.
    const QString parked = call("create_task", R"({"title": "Someday"})");
    EXPECT_TRUE(parked.startsWith(QStringLiteral("Created: Someday — no time yet · upcoming  ["))) << parked.toStdString();
    const auto trayRows = wait(repo->getAllBlocks());
    EXPECT_EQ(std::count_if(trayRows.begin(), trayRows.end(), [](const TaskBlock& b) { return b.unscheduled; }), 1);

    // An end equal to the start is refused as well, so a task always has some length. The type of
    // "start" is checked too: a bare 9 is not taken as an hour.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"title": "   "})", "\"title\" is required and must be a non-empty string"},
        {R"({"title": "x", "end": "2025-03-10T09:00:00"})", "An end without a start is ambiguous — give both, or neither."},
        {R"({"title": "x", "start": "2025-03-10T09:00:00", "end": "2025-03-10T09:00:00"})", "end must be after start"},
        {R"({"title": "x", "start": 9})", "\"start\" must be an ISO 8601 date string"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("create_task", r.args), QString::fromUtf8(r.text)) << r.args;
    EXPECT_EQ(rows().size(), 3); // the refused calls wrote nothing
}

TEST_F(TaskToolsTest, CreateTaskRecordsOneStepPerEdit)
{
    // Notes and priority are separate edits made after the task is created, so one call leaves
    // three undo steps. Start and end belong to the creation and add none.
    const QString reply = call("create_task", R"({"title": "Plan", "start": "2025-03-10T09:00:00",
                                                  "end": "2025-03-10T09:30:00", "notes": "Agenda", "priority": "anyhow"})");
    EXPECT_EQ(reply, QStringLiteral("Created: Plan — Mar 10, 2025 09:00–09:30 · upcoming · anyhow  [") + kFirstId +
                         QStringLiteral("]"));
    EXPECT_EQ(row(kFirstId)->description, QStringLiteral("Agenda"));
    // The labels come newest first. After they have been read no rows are left, so the steps have
    // been undone down to the creation itself.
    EXPECT_EQ(undoLabels(), (QStringList{QStringLiteral("Set priority"), QStringLiteral("Edit description"),
                                         QStringLiteral("Create block")}));
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(TaskToolsTest, CreateTaskKeepsTheTaskWhenALaterArgumentIsRefused)
{
    // The priority is checked only after the task and its notes are stored, so the refusal does
    // not roll them back. A caller who repeats the whole call with a valid priority gets a second
    // task.
    EXPECT_EQ(refusal("create_task", R"({"title": "Kept", "notes": "n", "priority": "urgent"})"),
              QStringLiteral("\"priority\" must be one of: none, low, medium, high, anyhow"));
    const auto all = rows();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].title, QStringLiteral("Kept"));
    EXPECT_EQ(all[0].description, QStringLiteral("n"));
    EXPECT_EQ(all[0].priority, QStringLiteral("none"));
}

TEST_F(TaskToolsTest, UpdateTaskAppliesWhatIsGiven)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(11), at(12));

    // Blanks around the id are ignored. The reply names the fields that changed and then shows the
    // task in its new form.
    EXPECT_EQ(call("update_task", R"({"id": " a ", "title": "Renamed"})"),
              QStringLiteral("Updated title: Renamed — Mar 10, 2025 09:00–10:00 · upcoming  [a]"));
    // Given alone, "end" is combined with the stored start, which stays at 09:00. An empty "notes"
    // still counts as given, so it is named in the reply.
    EXPECT_EQ(call("update_task", R"({"id": "a", "end": "2025-03-10T10:30:00", "notes": "", "priority": "low"})"),
              QStringLiteral("Updated time, notes, priority: Renamed — Mar 10, 2025 09:00–10:30 · upcoming · low  [a]"));
    EXPECT_EQ(row(QStringLiteral("a"))->start, at(9));

    // b's lane is the only one and a holds it from 09:00.
    EXPECT_EQ(call("update_task", R"({"id": "b", "start": "2025-03-10T09:30:00"})"),
              QStringLiteral("Nothing updated. Not changed: time (every lane already has a task then). "
                             "Task b — Mar 10, 2025 11:00–12:00 · upcoming  [b]"));
    EXPECT_EQ(row(QStringLiteral("b"))->start, at(11));
    EXPECT_EQ(call("update_task", R"({"id": "b", "title": "B", "start": "2025-03-10T09:30:00"})"),
              QStringLiteral("Updated title: B — Mar 10, 2025 11:00–12:00 · upcoming  [b] "
                             "Not changed: time (every lane already has a task then)."));

    // The new end is measured against the stored start of 09:00, because no start is given.
    EXPECT_EQ(refusal("update_task", R"({"id": "a", "end": "2025-03-10T08:00:00"})"), QStringLiteral("end must be after start"));
    EXPECT_EQ(refusal("update_task", R"({"id": "a"})"),
              QStringLiteral("Nothing to change — pass at least one of title, start, end, notes or priority."));
    EXPECT_EQ(refusal("update_task", R"({"id": "zz", "title": "x"})"),
              QStringLiteral("No task with id \"zz\". Use list_tasks or search_tasks to find one."));
    // Earlier changes stay when a later argument is refused.
    EXPECT_EQ(refusal("update_task", R"({"id": "a", "title": "Again", "priority": "HIGH"})"),
              QStringLiteral("\"priority\" must be one of: none, low, medium, high, anyhow"));
    EXPECT_EQ(row(QStringLiteral("a"))->title, QStringLiteral("Again"));
    EXPECT_EQ(row(QStringLiteral("a"))->priority, QStringLiteral("low"));
}

TEST_F(TaskToolsTest, UpdateTaskKeepsATrayTaskInTheTray)
{
    auto tray = block(QStringLiteral("t"), at(9), at(10));
    tray.unscheduled = true;
    put(tray);
    // Giving a time does not schedule a tray task: the start is stored, but the task stays
    // unscheduled and the reply still says it has no time.
    EXPECT_EQ(call("update_task", R"({"id": "t", "start": "2025-03-12T14:00:00", "end": "2025-03-12T15:00:00"})"),
              QStringLiteral("Updated time: Task t — no time yet · upcoming  [t]"));
    const auto stored = row(QStringLiteral("t"));
    EXPECT_TRUE(stored->unscheduled);
    EXPECT_EQ(stored->start, DateTime::local(2025, 3, 12, 14));
}

TEST_F(TaskToolsTest, CompleteReopenAndDelete)
{
    put(QStringLiteral("a"), at(9), at(10));
    EXPECT_EQ(call("complete_task", R"({"id": "a"})"), QStringLiteral("Completed \"Task a\"."));
    EXPECT_EQ(models::TaskBlockX::blockState(*row(QStringLiteral("a"))), BlockState::completed);
    // State is read back through blockState, so the check covers the stored name and its decoding
    // together.
    EXPECT_EQ(call("complete_task", R"({"id": "a", "reopen": true})"), QStringLiteral("Reopened \"Task a\"."));
    EXPECT_EQ(models::TaskBlockX::blockState(*row(QStringLiteral("a"))), BlockState::upcoming);
    // Reopening an open task is still an edit of its own.
    EXPECT_EQ(call("complete_task", R"({"id": "a", "reopen": "true"})"), QStringLiteral("Reopened \"Task a\"."));
    // Completing, reopening and reopening again make three steps; the last one counts although the
    // state did not change.
    EXPECT_EQ(undo->undoCount(), 3);
    EXPECT_EQ(refusal("complete_task", R"({"id": "a", "reopen": 1})"), QStringLiteral("\"reopen\" must be true or false"));

    EXPECT_EQ(call("delete_task", R"({"id": "a"})"), QStringLiteral("Deleted \"Task a\"."));
    // Deleting only marks the row, which is why it can still be read here. The tools below treat a
    // marked row as if it did not exist and answer as they do for an unknown id.
    EXPECT_TRUE(row(QStringLiteral("a"))->deleted);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Delete block"));
    for (const char* name : {"get_task", "delete_task", "complete_task"})
        EXPECT_EQ(refusal(name, R"({"id": "a"})"),
                  QStringLiteral("No task with id \"a\". Use list_tasks or search_tasks to find one."));
    EXPECT_EQ(refusal("delete_task", "{}"), QStringLiteral("\"id\" is required and must be a non-empty string"));
}

TEST_F(TaskToolsTest, SetChecklistReplacesTheList)
{
    put(QStringLiteral("a"), at(9), at(10));
    // Step texts are trimmed. "done" has to be a real boolean here: the string "true" is stored as
    // false, unlike top-level flags such as "reopen", which accept it.
    EXPECT_EQ(call("set_checklist", R"({"id": "a", "items": [{"text": " Draft "}, {"text": "Send", "done": true},
                                                            {"text": "Check", "done": "true"}]})"),
              QStringLiteral("Set 3 steps on \"Task a\"."));
    // Step ids are the current time in microseconds, a dash and the step's index. The fixture's
    // clock stands at 08:00, so the ids can be predicted, and the index keeps them apart when all
    // are made at the same instant.
    const QString micros = QString::number(at(8).microsecondsSinceEpoch());
    EXPECT_EQ(row(QStringLiteral("a"))->checklistJson,
              QStringLiteral(R"([{"id":"%1-0","text":"Draft","done":false},{"id":"%1-1","text":"Send","done":true},)"
                             R"({"id":"%1-2","text":"Check","done":false}])")
                  .arg(micros));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Edit checklist"));

    // One bad item refuses the whole list and is named by its index from 0. In the fourth entry
    // the first item is fine, yet it must not be stored on its own.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"id": "a"})", "items must be an array"},
        {R"({"id": "a", "items": {"text": "x"}})", "items must be an array"},
        {R"({"id": "a", "items": ["x"]})", "items[0] must be an object"},
        {R"({"id": "a", "items": [{"text": "ok"}, {"text": "   "}]})", "items[1] needs a non-empty \"text\""},
        {R"({"id": "a", "items": [{"text": 5}]})", "items[0] needs a non-empty \"text\""},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("set_checklist", r.args), QString::fromUtf8(r.text)) << r.args;
    EXPECT_EQ(models::TaskBlockX::checklist(*row(QStringLiteral("a"))).size(), 3); // nothing written

    EXPECT_EQ(call("set_checklist", R"({"id": "a", "items": [{"text": "One"}]})"), QStringLiteral("Set 1 step on \"Task a\"."));
    // An empty array is a valid list and clears the steps, whereas a missing "items" is refused.
    EXPECT_EQ(call("set_checklist", R"({"id": "a", "items": []})"), QStringLiteral("Set 0 steps on \"Task a\"."));
    EXPECT_TRUE(models::TaskBlockX::checklist(*row(QStringLiteral("a"))).isEmpty());
}

TEST_F(TaskToolsTest, GetTaskShowsWhatIsSet)
{
    put(QStringLiteral("plain"), at(9), at(10, 30));
    // Optional lines are left out when nothing is set, so a plain task has just three. 09:00 to
    // 10:30 is 90 minutes, shown as 1h 30m.
    EXPECT_EQ(call("get_task", R"({"id": "plain"})"),
              QStringLiteral("Task plain  [plain]\nMar 10, 2025 · 09:00–10:30 (1h 30m)\nState: upcoming · Priority: none"));

    // Sets every optional field at once to pin the order of the lines. Being unscheduled hides the
    // stored 09:00 to 10:00, the due date is shown without its hour, and the notes lose their
    // outer blanks but keep the inner line break.
    auto full = block(QStringLiteral("full"), at(9), at(10));
    full.title = QString();
    full.unscheduled = true;
    full.state = QStringLiteral("partial");
    full.priority = QStringLiteral("medium");
    full.dueAt = DateTime::local(2025, 4, 2, 17);
    full.rating = 4;
    full.icon = QStringLiteral("🚀");
    full.neverExpires = true;
    full.tagsJson = models::TaskTag::encode({QStringLiteral("work"), QStringLiteral("deep")});
    full.propertiesJson = QStringLiteral(R"([{"name":"client","value":"Acme"},{"name":"size","value":"L"}])");
    full.parentId = QStringLiteral("plain");
    full.externalSource = QStringLiteral("calendar.ics");
    full.description = QStringLiteral("\n  Line one\nLine two  \n");
    full.checklistJson = QStringLiteral(R"([{"id":"1","text":"Open","done":false},{"id":"2","text":"Done","done":true}])");
    put(full);
    // Tags are decoded the way the app reads them, so the expected text does not depend on how
    // encode arranges them.
    const QStringList tags = models::TaskBlockX::tags(full);
    EXPECT_EQ(call("get_task", R"({"id": "full"})"),
              QStringLiteral("(untitled)  [full]\nNot yet scheduled.\nState: partial · Priority: medium\n"
                             "Due: Apr 2, 2025\nRating: 4★\nIcon: 🚀\n"
                             "Landmark (never marked missed by the passage of time).\nTags: ") +
                  tags.join(QStringLiteral(", ")) +
                  QStringLiteral("\nFields: client=Acme, size=L\nSub-task of [plain].\nImported from calendar.ics.\n"
                                 "Notes:\nLine one\nLine two\nChecklist:\n  [ ] Open\n  [x] Done"));
}

TEST_F(TaskToolsTest, SearchTasksFindsAndCuts)
{
    auto milk = block(QStringLiteral("m"), at(9), at(10));
    milk.title = QStringLiteral("Groceries");
    milk.checklistJson = QStringLiteral(R"([{"id":"1","text":"oat milk","done":false}])");
    put(milk);
    auto tray = block(QStringLiteral("t"), at(11), at(12));
    tray.title = QStringLiteral("More groceries");
    tray.unscheduled = true;
    put(tray);

    // The word appears only in a checklist step, so the search has to look beyond titles. The
    // query is trimmed first.
    EXPECT_EQ(call("search_tasks", R"({"query": " milk "})"),
              QStringLiteral("Groceries — Mar 10, 2025 09:00–10:00 · upcoming  [m]"));
    // Matching ignores case and includes tray tasks.
    EXPECT_EQ(call("search_tasks", R"({"query": "groceries"})"),
              QStringLiteral("More groceries — no time yet · upcoming  [t]\nGroceries — Mar 10, 2025 09:00–10:00 · upcoming  [m]"));
    // Zero is allowed here, unlike in list_tasks, and gives just the count of matches. Negative
    // limits are still refused.
    EXPECT_EQ(call("search_tasks", R"({"query": "groceries", "limit": 0})"), QStringLiteral("… and 2 more."));
    EXPECT_EQ(call("search_tasks", R"({"query": "zebra"})"), QStringLiteral("Nothing matches \"zebra\"."));
    EXPECT_EQ(refusal("search_tasks", R"({"query": "   "})"), QStringLiteral("\"query\" is required and must be a non-empty string"));
    EXPECT_EQ(refusal("search_tasks", R"({"query": "milk", "limit": -1})"),
              QStringLiteral("\"limit\" must be a whole number of 0 or more"));
}

TEST_F(TaskToolsTest, SummaryCountsTheDay)
{
    // The lines for missed and waiting tasks are left out when their count is zero; the first and
    // last lines remain.
    EXPECT_EQ(call("get_summary"), QStringLiteral("Today: 0 tasks scheduled, 0 finished.\nFocused today: 0s."));

    auto done = block(QStringLiteral("done"), at(6), at(7, 30));
    done.state = QStringLiteral("completed");
    // The second segment lies on 9 March, so only the 90 minutes from 06:00 to 07:30 count as
    // focus for today.
    done.completedSegmentsJson = models::encodeCompletedSegments({{at(6), at(7, 30)}, {at(20, 0, 9), at(21, 0, 9)}});
    put(done);
    put(QStringLiteral("open"), at(23), at(1, 0, 11)); // runs into tomorrow
    auto yesterday = block(QStringLiteral("y"), at(9, 0, 9), at(10, 0, 9));
    yesterday.state = QStringLiteral("missed");
    put(yesterday);
    // Starts exactly at the next midnight and so belongs to tomorrow. Today's two are "done" and
    // "open", which starts at 23:00. Yesterday's missed task and the tray task count only in lines
    // of their own.
    put(QStringLiteral("tomorrow"), at(0, 0, 11), at(1, 0, 11));
    auto tray = block(QStringLiteral("t"), at(9), at(10));
    tray.unscheduled = true;
    put(tray);
    EXPECT_EQ(call("get_summary"), QStringLiteral("Today: 2 tasks scheduled, 1 finished.\nMissed and not reopened: 1.\n"
                                                  "Waiting without a time: 1.\nFocused today: 1h 30m."));
}

TEST_F(TaskToolsTest, SummaryDayEndsAtTheNextMidnightAcrossAClockChange)
{
    // 30 March 2025 in Berlin has 23 hours: 24 hours after its midnight is
    // already 01:00 on the 31st.
    test::ScopedTimeZone berlin("Europe/Berlin");
    ScopedClock noon(DateTime::local(2025, 3, 30, 12));
    put(QStringLiteral("today"), DateTime::local(2025, 3, 30, 22), DateTime::local(2025, 3, 30, 23));
    // 00:30 on the 31st lies before that 01:00 mark, so a day measured as 24 hours would count
    // this task and report two.
    put(QStringLiteral("next"), DateTime::local(2025, 3, 31, 0, 30), DateTime::local(2025, 3, 31, 0, 45));
    EXPECT_EQ(call("get_summary"), QStringLiteral("Today: 1 task scheduled, 0 finished.\nFocused today: 0s."));
}

TEST_F(TaskToolsTest, DescribeTaskPieces)
{
    auto b = block(QStringLiteral("x"), DateTime::local(2026, 8, 17, 9), DateTime::local(2026, 8, 17, 10));
    b.title = QStringLiteral("  Write report ");
    b.priority = QStringLiteral("high");
    EXPECT_EQ(describeTask(b, true), QStringLiteral("Write report — Aug 17, 2026 09:00–10:00 · upcoming · high  [x]"));
    // The second argument decides whether a time is shown, whatever start and end the block holds.
    EXPECT_EQ(describeTask(b, false), QStringLiteral("Write report — no time yet · upcoming · high  [x]"));
    b.title = QStringLiteral("   ");
    // Midnight to the next midnight is shown as "All day" instead of 00:00–00:00. A title of
    // blanks alone becomes "(untitled)".
    b.start = DateTime::local(2026, 8, 17);
    b.end = DateTime::local(2026, 8, 18);
    EXPECT_EQ(describeTask(b, true), QStringLiteral("(untitled) — Aug 17, 2026 All day · upcoming · high  [x]"));
}

} // namespace
} // namespace tavrin::mcp
