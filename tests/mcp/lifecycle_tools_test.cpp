/*
 * Exercises the task lifecycle tools by name with raw JSON arguments and checks each outcome from
 * several sides: the reply or refusal text, the stored row, and the undo history. Each test seeds
 * rows through the fixture, runs tools in sequence on them, and reads the rows back, so later
 * expectations within a test depend on the earlier calls. Seeding leaves no undo step, which is
 * why the undo counts measure the tools alone. Replies often echo what the caller sent, while
 * labels and rows show what was really stored, and many checks pin down that difference. The last
 * test compares tool order, hints and schemas with fixed text.
 */
#include "mcp/mcp_tool.h"
#include "mcp/tavrix_lifecycle_tools.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "tool_fixture.h"

#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;
using models::BlockState;

// Shared by the state tests and the move test. The %1 is filled with the id through arg(), so the
// text must match the tools' refusal character for character.
const char* const kNoTask = "No task with id \"%1\". Use list_tasks or search_tasks to find one.";

// Adds two helpers to the shared fixture. GoogleTest builds a new instance for each test, so rows
// and undo steps are not carried from one test to the next through the members.
class LifecycleToolsTest : public test::ToolsTest {
protected:
    // Stores a row that is already in the trash without going through a delete tool, so the test
    // picks the deletion time and the undo history stays as it was.
    void trashed(const QString& id, const DateTime& when, const QString& title = {})
    {
        // Each trashed row gets the same 9:00 to 10:00 slot. Tests can pile up several of them
        // because the slot plays no part in what they check.
        auto b = block(id, at(9), at(10));
        b.deleted = true;
        // The trash is listed by this time, newest first, so it stands for the moment of deletion.
        b.updatedAt = when;
        // Tests for null rather than empty, so a blank title such as two spaces is still applied.
        // Leaving the argument out keeps the title that block() gave, for example "Task mid" for
        // id "mid".
        if (!title.isNull())
            b.title = title;
        put(b);
    }
    // Label of the step that undo would take back next. With no step it falls back to an empty
    // string, so a comparison fails with a readable message instead of reading an empty optional.
    QString label() { return undo->state().undoLabel.value_or(QString()); }
};

// Walks one task through missed, partial and cancelled. Each accepted call must add exactly one
// undo step, even when the task is already in the same state, as with the repeated partial marks.
TEST_F(LifecycleToolsTest, StatesAreMarkedWithOneStepEach)
{
    put(QStringLiteral("a"), at(9), at(10));
    // The id is sent with spaces around it and still finds the row, so ids are trimmed before
    // lookup.
    EXPECT_EQ(call("mark_missed", R"({"id": " a "})"), QStringLiteral("Marked \"Task a\" missed."));
    EXPECT_EQ(models::TaskBlockX::blockState(*row(QStringLiteral("a"))), BlockState::missed);
    EXPECT_EQ(label(), QStringLiteral("Mark missed"));

    // The ratio may be a number or a numeric string and is clamped to 0..1 before it is stored:
    // 1.5 becomes 1.0 and -0.2 becomes 0.0. Only the reply is rounded to whole percent, so 0.125
    // stays 0.125 in the row while 12.5 reads as 13%.
    const struct {
        const char* args;
        const char* reply;
        double stored;
    } partial[] = {
        {R"({"id": "a", "ratio": "0.25"})", "Marked \"Task a\" 25% done.", 0.25},
        {R"({"id": "a", "ratio": 1.5})", "Marked \"Task a\" 100% done.", 1.0},
        {R"({"id": "a", "ratio": -0.2})", "Marked \"Task a\" 0% done.", 0.0},
        {R"({"id": "a", "ratio": 0.125})", "Marked \"Task a\" 13% done.", 0.125}, // halves away from zero
    };
    for (const auto& p : partial) {
        EXPECT_EQ(call("mark_partial", p.args), QString::fromUtf8(p.reply)) << p.args;
        const auto stored = row(QStringLiteral("a"));
        EXPECT_EQ(models::TaskBlockX::blockState(*stored), BlockState::partial);
        EXPECT_DOUBLE_EQ(stored->completionRatio, p.stored) << p.args;
        EXPECT_EQ(label(), QStringLiteral("Mark partial"));
    }
    // A string that is not a number gets the same refusal as a missing ratio.
    EXPECT_EQ(refusal("mark_partial", R"({"id": "a", "ratio": "half"})"),
              QStringLiteral("\"ratio\" is required and must be a number"));
    EXPECT_EQ(refusal("mark_partial", R"({"id": "a"})"), QStringLiteral("\"ratio\" is required and must be a number"));

    EXPECT_EQ(call("cancel_task", R"({"id": "a"})"), QStringLiteral("Cancelled \"Task a\"."));
    EXPECT_EQ(models::TaskBlockX::blockState(*row(QStringLiteral("a"))), BlockState::cancelled);
    EXPECT_EQ(label(), QStringLiteral("Cancel block"));
    // One step for missed, four for the partial table and one for cancel. The two refused calls in
    // between added nothing.
    EXPECT_EQ(undo->undoCount(), 6);

    // A task in the trash is out of reach of every state tool.
    trashed(QStringLiteral("t"), at(8));
    // A valid ratio is passed to all three tools so that mark_partial gets past its own argument
    // check and refuses because of the id. The other two ignore the extra key.
    for (const char* name : {"mark_missed", "mark_partial", "cancel_task"})
        EXPECT_EQ(refusal(name, R"({"id": "t", "ratio": 1})"), QString::fromUtf8(kNoTask).arg(QStringLiteral("t")))
            << name;
    // The refused calls left the row's state alone. Being in the trash is a separate flag and does
    // not change what blockState() reports.
    EXPECT_EQ(models::TaskBlockX::blockState(*row(QStringLiteral("t"))), BlockState::upcoming);
    EXPECT_EQ(refusal("cancel_task", R"({"id": "  "})"), QStringLiteral("\"id\" is required and must be a non-empty string"));
}

// Rows are added out of time order, at 6:00, 7:30 and 7:00, so a listing in insertion order would
// fail. The live task must appear neither in the lines nor in the "more" count.
TEST_F(LifecycleToolsTest, ListTrashNewestFirstAndCut)
{
    EXPECT_EQ(call("list_trash"), QStringLiteral("Trash is empty."));
    trashed(QStringLiteral("old"), at(6));
    // A title of spaces only is listed as "(untitled)", while the id in brackets still identifies
    // the row.
    trashed(QStringLiteral("new"), at(7, 30), QStringLiteral("  "));
    trashed(QStringLiteral("mid"), at(7));
    put(QStringLiteral("live"), at(11), at(12));

    // Three rows with a limit of 2 give two lines and a tail that counts the one left out.
    EXPECT_EQ(call("list_trash", R"({"limit": 2})"),
              QStringLiteral("(untitled)  [new]\nTask mid  [mid]\n… and 1 more."));
    const QString all = QStringLiteral("(untitled)  [new]\nTask mid  [mid]\nTask old  [old]");
    EXPECT_EQ(call("list_trash"), all);
    // A whole number is accepted as a string or with a zero fraction.
    EXPECT_EQ(call("list_trash", R"({"limit": "5"})"), all);
    EXPECT_EQ(call("list_trash", R"({"limit": 5.0})"), all);
    // The boundary case: a limit equal to the number of rows cuts nothing, so no "and 0 more" tail
    // may appear.
    EXPECT_EQ(call("list_trash", R"({"limit": 3})"), all);

    // Zero and negative limits are refused rather than read as "no limit", and 2.5 is refused
    // rather than rounded.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"limit": 0})", "limit must be at least 1"},
        {R"({"limit": -3})", "limit must be at least 1"},
        {R"({"limit": 2.5})", "\"limit\" must be a whole number"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("list_trash", r.args), QString::fromUtf8(r.text)) << r.args;
}

// Follows rows through deletion, restoring and final removal. Deleting and restoring can be undone
// and add a step each; purging and emptying add none.
TEST_F(LifecycleToolsTest, TrashCycle)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));

    // Neither is in the trash yet: both tools refuse and touch nothing.
    for (const char* name : {"restore_task", "purge_task"}) {
        // A live task and an unknown id get the same refusal, since both tools look only among
        // deleted rows. The message quotes the trimmed id.
        EXPECT_EQ(refusal(name, R"({"id": " a "})"),
                  QStringLiteral("No deleted task with id \"a\". Use list_trash to find one."))
            << name;
        EXPECT_EQ(refusal(name, R"({"id": "zz"})"),
                  QStringLiteral("No deleted task with id \"zz\". Use list_trash to find one."))
            << name;
        EXPECT_EQ(refusal(name, "{}"), QStringLiteral("\"id\" is required and must be a non-empty string")) << name;
    }
    EXPECT_FALSE(row(QStringLiteral("a"))->deleted);
    EXPECT_EQ(undo->undoCount(), 0);

    // Two rows go to the trash in one call and form a single step, so one undo brings both back.
    EXPECT_EQ(call("bulk_delete_tasks", R"({"ids": ["a", "b"]})"), QStringLiteral("Deleted 2 tasks."));
    EXPECT_EQ(label(), QStringLiteral("Delete 2 blocks"));
    // Rows trashed in one instant have no fixed order.
    EXPECT_THAT(call("list_trash"), ::testing::AnyOf(QStringLiteral("Task a  [a]\nTask b  [b]"),
                                                     QStringLiteral("Task b  [b]\nTask a  [a]")));

    EXPECT_EQ(call("restore_task", R"({"id": "a"})"), QStringLiteral("Restored \"Task a\"."));
    EXPECT_FALSE(row(QStringLiteral("a"))->deleted);
    EXPECT_EQ(label(), QStringLiteral("Restore block"));
    EXPECT_EQ(undo->undoCount(), 2);

    // The row itself disappears, where deletion only set its flag. That is why row() must come
    // back empty here.
    EXPECT_EQ(call("purge_task", R"({"id": "b"})"), QStringLiteral("Permanently removed \"Task b\"."));
    EXPECT_FALSE(row(QStringLiteral("b")));
    EXPECT_EQ(undo->undoCount(), 2); // no step for a removal for good
    EXPECT_EQ(call("list_trash"), QStringLiteral("Trash is empty."));

    // Seeded straight into storage, so the undo count is still 2 at the end of the test.
    trashed(QStringLiteral("c"), at(7));
    trashed(QStringLiteral("d"), at(7));
    EXPECT_EQ(call("empty_trash"), QStringLiteral("Emptied the trash — 2 tasks gone for good."));
    EXPECT_FALSE(row(QStringLiteral("c")));
    EXPECT_FALSE(row(QStringLiteral("d")));
    // The restored task is no longer deleted, so emptying the trash must leave it in place.
    EXPECT_TRUE(row(QStringLiteral("a")));
    EXPECT_EQ(call("empty_trash"), QStringLiteral("Trash is already empty."));
    // A single row checks the singular "1 task" in the reply.
    trashed(QStringLiteral("e"), at(7));
    EXPECT_EQ(call("empty_trash"), QStringLiteral("Emptied the trash — 1 task gone for good."));
    EXPECT_EQ(undo->undoCount(), 2);
}

// The reply counts the ids passed in, while the undo label counts the rows found. With "a" and
// "nope" that gives 2 in the reply and 1 in the label.
TEST_F(LifecycleToolsTest, BulkDeleteCountsTheIdsGiven)
{
    put(QStringLiteral("a"), at(9), at(10));
    EXPECT_EQ(call("bulk_delete_tasks", R"({"ids": ["a", "nope"]})"), QStringLiteral("Deleted 2 tasks."));
    EXPECT_TRUE(row(QStringLiteral("a"))->deleted);
    // Reading the labels this way also rolls the steps back: right after it "a" is live again, and
    // the undo count is 0 further down.
    EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Delete 1 blocks")});
    EXPECT_FALSE(row(QStringLiteral("a"))->deleted);

    // With no matching row there is nothing to undo, so the tool answers normally but records no
    // step.
    EXPECT_EQ(call("bulk_delete_tasks", R"({"ids": ["nope"]})"), QStringLiteral("Deleted 1 task."));
    EXPECT_EQ(undo->undoCount(), 0);

    // A wrong element inside the array has its own message. An empty array, a bare string and a
    // missing key share the other one.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"ids": ["a", 3]})", "\"ids\" must be an array of strings"},
        {R"({"ids": []})", "\"ids\" is required and must be a non-empty array of task ids"},
        {R"({"ids": "a"})", "\"ids\" is required and must be a non-empty array of task ids"},
        {"{}", "\"ids\" is required and must be a non-empty array of task ids"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("bulk_delete_tasks", r.args), QString::fromUtf8(r.text)) << r.args;
    // The array holding "a" and 3 is refused as a whole, so the valid id in it was not deleted.
    EXPECT_FALSE(row(QStringLiteral("a"))->deleted);

    // Deleting again what is in the trash makes it the newest deletion.
    trashed(QStringLiteral("old"), at(6));
    trashed(QStringLiteral("new"), at(7));
    // The row is already deleted, yet the call stamps it with a new time. It was older than "new"
    // and now comes ahead of it.
    EXPECT_EQ(call("bulk_delete_tasks", R"({"ids": ["old"]})"), QStringLiteral("Deleted 1 task."));
    EXPECT_EQ(call("list_trash", R"({"limit": 1})"), QStringLiteral("Task old  [old]\n… and 1 more."));
}

// Shifts are applied with their fraction, but the reply shows whole minutes. The positions build
// on one another, so the 24 seconds from the early 0.4 minute move remain in the later
// expectations.
TEST_F(LifecycleToolsTest, BulkMoveShiftsAllOrNothing)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));
    put(QStringLiteral("c"), at(12), at(13));

    // A zero shift answers like a normal move but changes nothing, so it must not leave an empty
    // step in the undo history.
    EXPECT_EQ(call("bulk_move_tasks", R"({"ids": ["a", "b"], "minutes": 0})"), QStringLiteral("Moved 2 tasks by 0 minutes."));
    EXPECT_EQ(undo->undoCount(), 0);

    // 0.4 minutes is 24 seconds. The reply rounds that to 0, yet the rows do move and a step is
    // recorded, unlike the true zero above.
    EXPECT_EQ(call("bulk_move_tasks", R"({"ids": ["a", "b"], "minutes": 0.4})"),
              QStringLiteral("Moved 2 tasks by 0 minutes."));
    EXPECT_EQ(row(QStringLiteral("a"))->start, at(9) + Duration::fromSeconds(24));
    EXPECT_EQ(row(QStringLiteral("b"))->end, at(11) + Duration::fromSeconds(24));
    EXPECT_EQ(label(), QStringLiteral("Move 2 blocks"));

    // Moves "a" back one minute and then forward one, from 9:00:24 to 8:59:24 and back. Along the
    // way this covers a numeric string, an unknown id that is still counted in the reply, and the
    // singular "1 minute".
    EXPECT_EQ(call("bulk_move_tasks", R"({"ids": ["a"], "minutes": "-1"})"), QStringLiteral("Moved 1 task by -1 minutes."));
    EXPECT_EQ(call("bulk_move_tasks", R"({"ids": ["a", "zz"], "minutes": 1})"), QStringLiteral("Moved 2 tasks by 1 minute."));
    EXPECT_EQ(row(QStringLiteral("a"))->start, at(9) + Duration::fromSeconds(24));

    // b would land on c, which is not moving: neither moves.
    const QString refused = QStringLiteral("Did not move them: at least one would land on another task in its lane at "
                                           "the new time, so nothing moved. Try a different shift.");
    // Two hours on, b would run from 12:00:24 to 13:00:24, across c at 12:00 to 13:00. The answer
    // comes as an ordinary reply, and both start times must be unchanged.
    EXPECT_EQ(call("bulk_move_tasks", R"({"ids": ["a", "b"], "minutes": 120})"), refused);
    EXPECT_EQ(row(QStringLiteral("a"))->start, at(9) + Duration::fromSeconds(24));
    EXPECT_EQ(row(QStringLiteral("b"))->start, at(10) + Duration::fromSeconds(24));
    // Moving together, they do not block each other.
    EXPECT_EQ(call("bulk_move_tasks", R"({"ids": ["a", "b", "c"], "minutes": 30})"),
              QStringLiteral("Moved 3 tasks by 30 minutes."));
    // With a 30 minute shift a's new slot, 9:30:24 to 10:30:24, covers the start of b's old one at
    // 10:00:24. The move succeeds only because the check leaves out blocks that move along.
    EXPECT_EQ(row(QStringLiteral("c"))->start, at(12, 30));

    // A shift of 1e300 minutes is a valid number but far outside any usable time span, so it is
    // refused before a time is computed, whether sent as a number or as a string.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"ids": ["a"]})", "\"minutes\" is required and must be a number"},
        {R"({"ids": ["a"], "minutes": "soon"})", "\"minutes\" is required and must be a number"},
        {R"({"ids": ["a"], "minutes": 1e300})", "\"minutes\" is too large: no task can be shifted that far"},
        {R"({"ids": ["a"], "minutes": "-1e300"})", "\"minutes\" is too large: no task can be shifted that far"},
        {R"({"minutes": 5})", "\"ids\" is required and must be a non-empty array of task ids"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("bulk_move_tasks", r.args), QString::fromUtf8(r.text)) << r.args;
    // 9:00:24 plus the 30 minutes of the joint move. None of the refused calls shifted it further.
    EXPECT_EQ(row(QStringLiteral("a"))->start, at(9, 30) + Duration::fromSeconds(24));
}

// A single move may change lanes to avoid a clash, and it fails only when no lane is free at the
// new time.
TEST_F(LifecycleToolsTest, MoveTaskFindsALaneOrSaysWhy)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(11), at(12));
    const QString full = QStringLiteral("Did not move \"Task b\": every lane is already taken at that time. Pick another "
                                        "time, or ask the owner to add a lane.");
    // Two hours earlier b would start at 9:00, where a already sits in the only lane. The row
    // stays put and no step is recorded.
    EXPECT_EQ(call("move_task", R"({"id": "b", "minutes": -120})"), full);
    EXPECT_EQ(row(QStringLiteral("b"))->start, at(11));
    EXPECT_EQ(undo->undoCount(), 0);

    // The row moves by exactly 29.5 minutes, from 11:00 to 11:29:30, while the reply rounds to 30.
    EXPECT_EQ(call("move_task", R"({"id": "b", "minutes": 29.5})"), QStringLiteral("Moved \"Task b\" by 30 minutes."));
    EXPECT_EQ(row(QStringLiteral("b"))->start, at(11, 29) + Duration::fromSeconds(30));
    EXPECT_EQ(label(), QStringLiteral("Move block"));

    // A second, empty lane makes the 9:00 slot reachable for the next move.
    lane(QStringLiteral("second"), 1);
    // From 11:29:30 back 149.5 minutes is exactly 9:00. The reply rounds halves away from zero, so
    // -149.5 reads as -150.
    EXPECT_EQ(call("move_task", R"({"id": "b", "minutes": -149.5})"), QStringLiteral("Moved \"Task b\" by -150 minutes."));
    const auto moved = row(QStringLiteral("b"));
    EXPECT_EQ(moved->start, at(9));
    EXPECT_EQ(moved->trackId, QStringLiteral("second"));
    // The lane change is noted in the task's history, as the reply itself does not mention it.
    EXPECT_TRUE(moved->historyJson.contains(QStringLiteral(", another lane"))) << moved->historyJson.toStdString();

    EXPECT_EQ(refusal("move_task", R"({"id": "b", "minutes": 1e300})"),
              QStringLiteral("\"minutes\" is too large: no task can be shifted that far"));
    EXPECT_EQ(refusal("move_task", R"({"id": "zz", "minutes": 1})"), QString::fromUtf8(kNoTask).arg(QStringLiteral("zz")));
}

// The single tool and the bulk tools store the same fields but phrase their labels differently.
// Bulk labels count the rows found, and the replies count the ids sent.
TEST_F(LifecycleToolsTest, ColoursAndPriorities)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));

    // The fraction is cut off, not rounded: 4287323382 is 0xFF8B5CF6, while rounding up would give
    // 0xFF8B5CF7. An opaque ARGB value exceeds a signed 32-bit integer, hence the qint64 in the
    // comparison.
    EXPECT_EQ(call("set_task_color", R"({"id": "a", "color": 4287323382.9})"), QStringLiteral("Recoloured \"Task a\"."));
    EXPECT_EQ(row(QStringLiteral("a"))->colorValue, qint64(0xFF8B5CF6));
    EXPECT_EQ(label(), QStringLiteral("Change color"));
    // Unlike minutes or limits, a colour sent as a numeric string is refused.
    for (const char* args : {R"({"id": "a", "color": "4287323382"})", R"({"id": "a"})"})
        EXPECT_EQ(refusal("set_task_color", args), QStringLiteral("\"color\" is required and must be an ARGB integer"))
            << args;
    EXPECT_EQ(row(QStringLiteral("a"))->colorValue, qint64(0xFF8B5CF6));

    // The unknown id is counted in the reply, giving 3, but not in the undo label, giving 2. The
    // value 4278190335 is 0xFF0000FF.
    EXPECT_EQ(call("bulk_set_color", R"({"ids": ["a", "zz", "b"], "color": 4278190335})"),
              QStringLiteral("Recoloured 3 tasks."));
    EXPECT_EQ(row(QStringLiteral("a"))->colorValue, qint64(0xFF0000FF));
    EXPECT_EQ(row(QStringLiteral("b"))->colorValue, qint64(0xFF0000FF));
    EXPECT_EQ(label(), QStringLiteral("Recolor 2 blocks"));
    EXPECT_EQ(refusal("bulk_set_color", R"({"ids": ["a"], "color": "red"})"),
              QStringLiteral("\"color\" is required and must be an ARGB integer"));

    // Spaces around the name are trimmed before it is compared and stored.
    EXPECT_EQ(call("bulk_set_priority", R"({"ids": ["a", "b"], "priority": " anyhow "})"),
              QStringLiteral("Set priority on 2 tasks."));
    EXPECT_EQ(row(QStringLiteral("b"))->priority, QStringLiteral("anyhow"));
    EXPECT_EQ(label(), QStringLiteral("Set priority on 2 blocks"));
    const QString names = QStringLiteral("\"priority\" must be one of: none, low, medium, high, anyhow");
    // Names are matched with case, so "High" is refused with the list of names. A blank value
    // fails earlier as a missing string.
    EXPECT_EQ(refusal("bulk_set_priority", R"({"ids": ["a"], "priority": "High"})"), names);
    EXPECT_EQ(refusal("bulk_set_priority", R"({"ids": ["a"], "priority": " "})"),
              QStringLiteral("\"priority\" is required and must be a non-empty string"));
    EXPECT_EQ(row(QStringLiteral("a"))->priority, QStringLiteral("anyhow"));
}

TEST_F(LifecycleToolsTest, GroupsComeAndGo)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));

    const QString first = QStringLiteral("00000000-0000-4000-8000-000000000001");
    // Neither id exists, so no row changes and no step is recorded, yet the tool still hands out a
    // group id.
    EXPECT_EQ(call("group_tasks", R"({"ids": ["x", "y"]})"), QStringLiteral("Grouped 2 tasks [") + first + QStringLiteral("]."));
    EXPECT_EQ(undo->undoCount(), 0);

    const QString reply = call("group_tasks", R"({"ids": ["a", "b", "zz"]})");
    // A hard stop, because the next line cuts the id out by position and would give nonsense for
    // any other reply.
    ASSERT_TRUE(reply.startsWith(QStringLiteral("Grouped 3 tasks ["))) << reply.toStdString();
    // The prefix "Grouped 3 tasks [" is 17 characters and the suffix "]." is 2, so the id is what
    // remains after taking 19 from the length.
    const QString group = reply.mid(17, reply.size() - 19);
    // The earlier call used up the first id even though it grouped nothing.
    EXPECT_NE(group, first);
    EXPECT_EQ(row(QStringLiteral("a"))->groupId, group);
    EXPECT_EQ(row(QStringLiteral("b"))->groupId, group);
    EXPECT_EQ(label(), QStringLiteral("Group blocks"));

    // The group id is trimmed like task ids. The joined std::string is a temporary that lives
    // until the end of the full expression, so the pointer from c_str() is valid during the call.
    EXPECT_EQ(call("ungroup_tasks", (R"({"groupId": " )" + group.toStdString() + R"( "})").c_str()),
              QStringLiteral("Ungrouped [") + group + QStringLiteral("]."));
    EXPECT_FALSE(row(QStringLiteral("a"))->groupId);
    EXPECT_EQ(label(), QStringLiteral("Ungroup blocks"));
    EXPECT_EQ(call("ungroup_tasks", R"({"groupId": "nobody"})"), QStringLiteral("Ungrouped [nobody]."));
    // One step for grouping and one for ungrouping. Ungrouping an unknown id answers normally but
    // adds none.
    EXPECT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(refusal("ungroup_tasks", "{}"), QStringLiteral("\"groupId\" is required and must be a non-empty string"));
}

TEST_F(LifecycleToolsTest, FlagsRatingIconAndDueDate)
{
    put(QStringLiteral("a"), at(9), at(10));
    // The rows run in order on the same task, and each value that is set is taken back by a later
    // row. That order is what lets the checks after the loop expect all fields to be unset. Flags
    // accept true and false as strings, and leaving out the rating or the due date clears it.
    const struct {
        const char* tool;
        const char* args;
        const char* reply;
        const char* label;
    } edits[] = {
        {"set_task_focus", R"({"id": "a", "focus": true})", "Flagged \"Task a\" for deep focus.", "Toggle focus"},
        {"set_task_focus", R"({"id": "a", "focus": "false"})", "Unflagged \"Task a\" for deep focus.", "Toggle focus"},
        {"set_task_landmark", R"({"id": "a", "landmark": "true"})", "\"Task a\" is now a landmark.", "Never expires"},
        {"set_task_landmark", R"({"id": "a", "landmark": false})", "\"Task a\" is a deadline again.", "Expires again"},
        {"set_task_rating", R"({"id": "a", "rating": 3.0})", "Rated \"Task a\" 3★.", "Rate block"},
        {"set_task_rating", R"({"id": "a", "rating": "4"})", "Rated \"Task a\" 4★.", "Rate block"},
        {"set_task_rating", R"({"id": "a"})", "Cleared the rating on \"Task a\".", "Rate block"},
        {"set_task_icon", R"({"id": "a", "icon": " 🚀 "})", "Set the icon on \"Task a\" to  🚀 .", "Set icon"},
        {"set_task_icon", R"({"id": "a", "icon": "   "})", "Cleared the icon on \"Task a\".", "Set icon"},
        {"set_task_due_date", R"({"id": "a", "due": "2026-08-17"})", "Due date for \"Task a\" set to Aug 17, 2026.",
         "Set due date"},
        {"set_task_due_date", R"({"id": "a"})", "Cleared the deadline on \"Task a\".", "Set due date"},
    };
    for (const auto& e : edits) {
        EXPECT_EQ(call(e.tool, e.args), QString::fromUtf8(e.reply)) << e.args;
        EXPECT_EQ(label(), QString::fromUtf8(e.label)) << e.args;
        // The stored value is checked midway, since a later row resets it. The row is recognised
        // by its argument text, so these patterns must follow the spacing and quoting used in the
        // table.
        if (QByteArray(e.args).contains("\"focus\": true"))
            EXPECT_TRUE(row(QStringLiteral("a"))->highFocus);
        if (QByteArray(e.args).contains("\"landmark\": \"true\""))
            EXPECT_TRUE(row(QStringLiteral("a"))->neverExpires);
        if (QByteArray(e.args).contains("\"rating\": \"4\""))
            EXPECT_EQ(row(QStringLiteral("a"))->rating, 4);
        // The reply repeats the icon with its spaces, which is why the expected text has two
        // blanks before it, but the row holds the trimmed icon.
        if (QByteArray(e.args).contains("🚀"))
            EXPECT_EQ(row(QStringLiteral("a"))->icon, QStringLiteral("🚀"));
        // A date without a time is stored as midnight local time.
        if (QByteArray(e.args).contains("2026-08-17"))
            EXPECT_EQ(row(QStringLiteral("a"))->dueAt, DateTime::local(2026, 8, 17));
    }
    const auto after = row(QStringLiteral("a"));
    EXPECT_FALSE(after->highFocus);
    EXPECT_FALSE(after->neverExpires);
    EXPECT_FALSE(after->rating);
    EXPECT_FALSE(after->icon);
    EXPECT_FALSE(after->dueAt);
    // Each of the edits adds its own step, including those that clear a field.
    EXPECT_EQ(undo->undoCount(), qsizetype(std::size(edits)));

    // Omitting a key and sending a bad value differ. A missing due date clears the field, but an
    // empty string is refused, and a missing flag has a different message from one that is neither
    // true nor false.
    const struct {
        const char* tool;
        const char* args;
        const char* text;
    } refusals[] = {
        {"set_task_rating", R"({"id": "a", "rating": 0})", "\"rating\" must be between 1 and 5."},
        {"set_task_rating", R"({"id": "a", "rating": 6})", "\"rating\" must be between 1 and 5."},
        {"set_task_rating", R"({"id": "a", "rating": 2.5})", "\"rating\" must be a whole number"},
        {"set_task_focus", R"({"id": "a"})", "\"focus\" is required and must be true or false"},
        {"set_task_focus", R"({"id": "a", "focus": 1})", "\"focus\" must be true or false"},
        {"set_task_landmark", R"({"id": "a", "landmark": "yes"})", "\"landmark\" must be true or false"},
        {"set_task_icon", R"({"id": "a", "icon": 5})", "\"icon\" must be a string"},
        {"set_task_due_date", R"({"id": "a", "due": ""})", "\"due\" must be an ISO 8601 date string"},
        {"set_task_due_date", R"({"id": "a", "due": "next week"})",
         "\"due\" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.tool, r.args), QString::fromUtf8(r.text)) << r.args;
    EXPECT_EQ(undo->undoCount(), qsizetype(std::size(edits)));
}

// Tags are lower-cased, spaces and underscores become hyphens, other punctuation is dropped, and
// duplicates are merged. Replies keep the caller's spelling, so the stored JSON is what shows the
// normal form.
TEST_F(LifecycleToolsTest, TagsAreStoredInNormalForm)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));
    EXPECT_EQ(call("list_tags_in_use"), QStringLiteral("No tags in use."));

    // "Deep Work" and "deep_work" both become "deep-work" and are stored once. "!!" leaves nothing
    // after clean-up and is dropped, although the reply lists all three.
    EXPECT_EQ(call("set_task_tags", R"({"id": "a", "tags": ["Deep Work", "deep_work", "!!"]})"),
              QStringLiteral("Set tags on \"Task a\": Deep Work, deep_work, !!."));
    EXPECT_EQ(row(QStringLiteral("a"))->tagsJson, QStringLiteral(R"(["deep-work"])"));
    EXPECT_EQ(label(), QStringLiteral("Set tags"));
    // An array without strings and a missing key both clear the tags. A tag is set first in each
    // round so that there is something to clear.
    for (const char* args : {R"({"id": "a", "tags": [1, 2]})", R"({"id": "a"})"}) {
        call("set_task_tags", R"({"id": "a", "tags": ["x"]})");
        EXPECT_EQ(call("set_task_tags", args), QStringLiteral("Cleared the tags on \"Task a\".")) << args;
        EXPECT_EQ(row(QStringLiteral("a"))->tagsJson, QStringLiteral("[]")) << args;
    }
    EXPECT_EQ(refusal("set_task_tags", R"({"id": "a", "tags": "x"})"), QStringLiteral("\"tags\" must be an array of strings"));

    EXPECT_EQ(call("add_task_tag", R"({"id": "a", "tag": " Client A "})"),
              QStringLiteral("Tagged \"Task a\" with \"Client A\"."));
    call("add_task_tag", R"({"id": "b", "tag": "client-a"})");
    call("add_task_tag", R"({"id": "b", "tag": "home"})");
    EXPECT_EQ(row(QStringLiteral("b"))->tagsJson, QStringLiteral(R"(["client-a","home"])"));
    EXPECT_EQ(call("list_tags_in_use"), QStringLiteral("client-a (2)\nhome (1)"));
    // The search term is brought to normal form too, so "CLIENT_A" finds rows stored as
    // "client-a".
    EXPECT_EQ(call("list_tasks_tagged", R"({"tag": "CLIENT_A"})"), QStringLiteral("Task a  [a]\nTask b  [b]"));
    // This term has no characters left in normal form, so it matches no task rather than all of
    // them.
    EXPECT_EQ(call("list_tasks_tagged", R"({"tag": " !!! "})"), QStringLiteral("No tasks tagged \"!!!\"."));

    EXPECT_EQ(call("remove_task_tag", R"({"id": "b", "tag": "Client A"})"),
              QStringLiteral("Removed the tag \"Client A\" from \"Task b\"."));
    EXPECT_EQ(row(QStringLiteral("b"))->tagsJson, QStringLiteral(R"(["home"])"));
    // Removing a tag the task does not have gives the same reply as a real removal.
    EXPECT_EQ(call("remove_task_tag", R"({"id": "b", "tag": "absent"})"),
              QStringLiteral("Removed the tag \"absent\" from \"Task b\"."));
    for (const char* name : {"add_task_tag", "remove_task_tag", "list_tasks_tagged"})
        EXPECT_EQ(refusal(name, R"({"id": "a", "tag": "  "})"),
                  QStringLiteral("\"tag\" is required and must be a non-empty string"))
            << name;
}

// Field names are trimmed and lower-cased for storage, so lookups ignore case. Values keep their
// case but lose the spaces around them.
TEST_F(LifecycleToolsTest, FreeFormFields)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));
    EXPECT_EQ(call("list_properties_in_use"), QStringLiteral("No fields in use."));

    // The reply shows the name trimmed but in its own case and the value exactly as sent, with its
    // trailing space. The row holds "budget" and "$400".
    EXPECT_EQ(call("set_task_property", R"({"id": "a", "name": " Budget ", "value": "$400 "})"),
              QStringLiteral("Set \"Budget\" to \"$400 \" on \"Task a\"."));
    EXPECT_EQ(row(QStringLiteral("a"))->propertiesJson, QStringLiteral(R"([{"name":"budget","value":"$400"}])"));
    EXPECT_EQ(label(), QStringLiteral("Set field"));
    call("set_task_property", R"({"id": "b", "name": "budget", "value": "1"})");
    call("set_task_property", R"({"id": "b", "name": "Owner", "value": "me"})");
    EXPECT_EQ(call("list_properties_in_use"), QStringLiteral("budget (2)\nowner (1)"));

    // An empty value removes the field, and the differently cased "Budget" still finds the stored
    // "budget".
    EXPECT_EQ(call("set_task_property", R"({"id": "a", "name": "Budget", "value": ""})"),
              QStringLiteral("Removed the field \"Budget\" from \"Task a\"."));
    EXPECT_EQ(row(QStringLiteral("a"))->propertiesJson, QStringLiteral("[]"));
    EXPECT_EQ(call("remove_task_property", R"({"id": "b", "name": " OWNER "})"),
              QStringLiteral("Removed the field \"OWNER\" from \"Task b\"."));
    EXPECT_EQ(row(QStringLiteral("b"))->propertiesJson, QStringLiteral(R"([{"name":"budget","value":"1"}])"));
    // Removing a field is recorded under the same label as setting one.
    EXPECT_EQ(label(), QStringLiteral("Set field"));

    // Although an empty string is accepted as a removal, a missing value or a number is refused,
    // so a field cannot be dropped by leaving the key out.
    const struct {
        const char* tool;
        const char* args;
        const char* text;
    } refusals[] = {
        {"set_task_property", R"({"id": "a", "value": "x"})", "\"name\" is required and must be a non-empty string"},
        {"set_task_property", R"({"id": "a", "name": "n"})", "\"value\" is required and must be a non-empty string"},
        {"set_task_property", R"({"id": "a", "name": "n", "value": 4})", "\"value\" is required and must be a non-empty string"},
        {"remove_task_property", R"({"id": "a", "name": " "})", "\"name\" is required and must be a non-empty string"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.tool, r.args), QString::fromUtf8(r.text)) << r.args;
}

// Checks the tools as data rather than by calling them. Order matters both within the set and in
// the full list, so a tool added or moved in the builder needs the expected strings and the counts
// changed with it.
TEST_F(LifecycleToolsTest, TheSetsRunInTheToolList)
{
    const auto own = buildTavrixLifecycleTools(repo);
    ASSERT_EQ(own.size(), 28u);
    const QStringList order = QStringLiteral(
        "mark_missed mark_partial cancel_task list_trash restore_task purge_task empty_trash bulk_delete_tasks "
        "bulk_move_tasks bulk_set_color bulk_set_priority group_tasks ungroup_tasks set_task_color set_task_focus "
        "set_task_rating move_task set_task_landmark set_task_icon set_task_due_date set_task_tags add_task_tag "
        "remove_task_tag list_tags_in_use list_tasks_tagged set_task_property remove_task_property "
        "list_properties_in_use")
                                  .split(QLatin1Char(' '));
    QStringList names, readOnly, destructive, idempotent;
    for (const McpTool& t : own) {
        names.append(t.name);
        // The read-only hint is indexed without a default, so the hints of each tool need to hold
        // that key. The other two may be absent and then count as false.
        const Json hints = McpToolHints::of(t.name);
        if (hints["readOnlyHint"] == true)
            readOnly.append(t.name);
        if (hints.value("destructiveHint", false))
            destructive.append(t.name);
        if (hints.value("idempotentHint", false))
            idempotent.append(t.name);
    }
    EXPECT_EQ(names, order);
    // The names were collected in tool order, so these expected lists follow the order above and
    // are not sorted.
    EXPECT_EQ(readOnly, QStringLiteral("list_trash list_tags_in_use list_tasks_tagged list_properties_in_use")
                            .split(QLatin1Char(' ')));
    EXPECT_EQ(destructive, QStringLiteral("cancel_task purge_task empty_trash bulk_delete_tasks remove_task_tag "
                                          "remove_task_property")
                               .split(QLatin1Char(' ')));
    EXPECT_EQ(idempotent.size(), 10);

    // One run in the server's list, right after the task tools and summary landed so far.
    const qsizetype at = std::find_if(tools.begin(), tools.end(), [](const McpTool& t) {
                             return t.name == QLatin1String("mark_missed");
                         }) - tools.begin();
    // If mark_missed is not found, the position equals the list size and this stops the test. It
    // also makes sure that 28 entries follow, so the loop below cannot index past the end.
    ASSERT_LT(at + 28, qsizetype(tools.size()) + 1);
    for (qsizetype i = 0; i < 28; ++i)
        EXPECT_EQ(tools[std::size_t(at + i)].name, order[i]);

    // Schemas: keys in order, "required" only where something is.
    EXPECT_EQ(tool("empty_trash").inputSchema.dump(), R"({"type":"object","properties":{}})");
    EXPECT_EQ(tool("list_trash").inputSchema.dump(),
              R"({"type":"object","properties":{"limit":{"type":"integer","description":"Maximum tasks to return. )"
              R"(Defaults to 50."}}})");
    EXPECT_EQ(tool("bulk_set_priority").inputSchema.dump(),
              R"({"type":"object","properties":{"ids":{"type":"array","items":{"type":"string"},"description":"The )"
              R"(task ids."},"priority":{"type":"string","enum":["none","low","medium","high"]}},)"
              R"("required":["ids","priority"]})");
    EXPECT_EQ(tool("set_task_property").inputSchema["required"].dump(), R"(["id","name","value"])");
    // Only the id is required, because leaving out the rating is how a caller clears it.
    EXPECT_EQ(tool("set_task_rating").inputSchema["required"].dump(), R"(["id"])");
}

} // namespace
} // namespace tavrin::mcp
