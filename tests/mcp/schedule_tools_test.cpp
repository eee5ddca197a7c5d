/*
 * Drives the marker, occasion, saved-selection and scheduling tools through call() and refusal(),
 * then checks what reached the database and the undo history. New markers and selections take
 * predictable ids from a counting source, so the order of creation within a test decides which id
 * each reply must show. Markers, occasions and selections leave no undo step, while scheduling,
 * rippling and relocating do. Several outcomes that change nothing, such as an unknown marker or
 * an occupied lane, are ordinary replies and not refusals, so the tests compare stored state as
 * well as text.
 */
#include "data/app_database.h"
#include "models/tasks/task_block_x.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;

// The n-th id the counting source hands out.
QString nth(int n)
{
    // Pads the number with zeros to twelve decimal digits, so nth(3) ends in 000000000003.
    // Creating another marker or selection early in a test shifts the later ids by one.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Occasions are stored as markers too, so markers() serves both kinds. The tests index its result
// by position and add their entries earliest first.
class ScheduleToolsTest : public test::ToolsTest {
protected:
    QList<data::Marker> markers() { return wait(db->getAllMarkers()); }
    QString label() { return undo->state().undoLabel.value_or(QString()); }
};

TEST_F(ScheduleToolsTest, MarkersAreAddedListedAndEdited)
{
    // An empty label is accepted here and listed as "(unnamed)" later. Only a missing label is
    // refused, as the table at the end of this test shows.
    EXPECT_EQ(call("add_marker", R"({"time": "2025-03-10T00:00:00", "label": ""})"),
              QStringLiteral("Added a marker at Mar 10, 2025  [") + nth(1) + QStringLiteral("]."));
    EXPECT_EQ(call("add_marker", R"({"time": "2025-03-12T09:30:00", "label": " Ping ", "notify": "false"})"),
              QStringLiteral("Added a marker at Mar 12, 2025  [") + nth(2) + QStringLiteral("]."));
    auto all = markers();
    ASSERT_EQ(all.size(), 2);
    // Notification is on unless switched off, and the text "false" is read as a boolean.
    EXPECT_TRUE(all[0].notify);
    EXPECT_FALSE(all[1].notify);
    EXPECT_EQ(all[1].label, QStringLiteral(" Ping ")); // kept untrimmed
    EXPECT_EQ(all[1].recurrence, QStringLiteral("none"));

    // Both ends of the range count; midnight is a clock time, never "All day".
    const QString both = QStringLiteral("(unnamed) at Mar 10, 2025 00:00\u201300:00  [") + nth(1) +
                         QStringLiteral("]\n Ping  at Mar 12, 2025 09:30\u201309:30  [") + nth(2) + QStringLiteral("]");
    EXPECT_EQ(call("list_markers", R"({"from": "2025-03-10", "to": "2025-03-12T09:30:00"})"), both);
    // A reversed range is not an error; it simply holds nothing.
    EXPECT_EQ(call("list_markers", R"({"from": "2025-03-12", "to": "2025-03-10"})"),
              QStringLiteral("No markers in that range."));

    EXPECT_EQ(call("move_marker", (R"({"id": ")" + nth(1) + R"(", "time": "2025-03-11T07:00:00"})").toUtf8()),
              QStringLiteral("Moved the marker."));
    EXPECT_EQ(call("rename_marker", (R"({"id": ")" + nth(1) + R"(", "label": "Dentist"})").toUtf8()),
              QStringLiteral("Renamed the marker."));
    EXPECT_EQ(call("set_marker_notify", (R"({"id": ")" + nth(1) + R"(", "notify": false})").toUtf8()),
              QStringLiteral("The marker will stay silent."));
    all = markers();
    // The arguments of at() are hour, minute and day of March, so this is 11 March 07:00. The
    // marker still comes before the one on the 12th, which keeps index 0 valid.
    EXPECT_EQ(all[0].time, at(7, 0, 11));
    EXPECT_EQ(all[0].label, QStringLiteral("Dentist"));
    EXPECT_FALSE(all[0].notify);
    // Unknown markers answer as on success and change nothing.
    for (const char* name : {"move_marker", "rename_marker", "set_marker_notify", "delete_marker"})
        EXPECT_FALSE(call(name, R"({"id": "nope", "time": "2025-03-11", "label": "x", "notify": true})").isEmpty());
    EXPECT_EQ(call("delete_marker", (R"({"id": ")" + nth(2) + R"("})").toUtf8()), QStringLiteral("Removed the marker."));
    // Only the real id removed a marker; the earlier delete of "nope" had answered as usual
    // without removing one.
    EXPECT_EQ(markers().size(), 1);
    // None of the adding, editing or removing above entered the undo history.
    EXPECT_EQ(undo->undoCount(), 0);

    // The accepted spellings of a boolean are narrow: "yes" is refused although "false" as text
    // passed above. A flag that is optional when adding a marker is required when the tool exists
    // only to set it.
    const struct {
        const char* name;
        const char* args;
        const char* text;
    } refusals[] = {
        {"add_marker", R"({"time": "2025-03-10T09:00:00"})", "\"label\" is required and must be a non-empty string"},
        {"add_marker", R"({"time": "soon", "label": "x"})",
         "\"time\" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00."},
        {"list_markers", R"({"from": "2025-03-10"})", "\"to\" is required and must be an ISO 8601 date string"},
        {"set_marker_notify", R"({"id": "m"})", "\"notify\" is required and must be true or false"},
        {"add_marker", R"({"time": "2025-03-10", "label": "x", "notify": "yes"})", "\"notify\" must be true or false"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.name, r.args), QString::fromUtf8(r.text)) << r.name << " " << r.args;
}

TEST_F(ScheduleToolsTest, OccasionsAreDueOnTheirDayOrWithinTheirLead)
{
    // Today is Monday 10 March 2025.
    EXPECT_EQ(call("list_occasions"), QStringLiteral("No occasions."));
    // With nothing stored, both listing tools give a plain sentence and not an empty reply.
    EXPECT_EQ(call("get_occasions_due"), QStringLiteral("No occasions due."));
    EXPECT_EQ(call("add_occasion", R"({"date": "2020-03-13", "label": "Birthday", "leadDays": 3})"),
              QStringLiteral("Added the occasion \"Birthday\"  [") + nth(1) + QStringLiteral("]."));
    call("add_occasion", R"({"date": "2024-03-14", "label": "Renewal", "leadDays": "3"})"); // 4 days away
    // The time of day must not matter. The clock is already past 06:00, yet the occasion still
    // counts as today's below.
    call("add_occasion", R"({"date": "2025-01-10T06:00:00", "label": "Salary", "recurrence": "monthly"})");
    call("add_occasion", R"({"date": "2025-03-09", "label": "Yesterday", "recurrence": "none"})");
    // Occasions default to yearly, unlike plain markers, which default to no recurrence.
    EXPECT_EQ(markers()[0].recurrence, QStringLiteral("yearly"));

    // This list shows the stored date with its original year. The due list below shows the coming
    // occurrence instead, so 13 March 2020 turns into 13 March 2025.
    EXPECT_EQ(call("list_occasions"),
              QStringLiteral("Birthday \u2014 Mar 13, 2020, yearly, 3 day(s) lead time  [%1]\n"
                             "Renewal \u2014 Mar 14, 2024, yearly, 3 day(s) lead time  [%2]\n"
                             "Salary \u2014 Jan 10, 2025, monthly, 0 day(s) lead time  [%3]\n"
                             "Yesterday \u2014 Mar 9, 2025, none, 0 day(s) lead time  [%4]")
                  .arg(nth(1), nth(2), nth(3), nth(4)));
    // Birthday is exactly 3 days off with a lead of 3, so the limit is inclusive. Renewal is 4
    // days off with the same lead and stays out. Salary recurs on the 10th of the month, which is
    // today, and the one-time date of yesterday is over.
    EXPECT_EQ(call("get_occasions_due"),
              QStringLiteral("Birthday \u2014 Mar 13, 2025 (coming up)  [%1]\nSalary \u2014 Mar 10, 2025 (today)  [%2]")
                  .arg(nth(1), nth(3)));

    // Only the lead is passed, so the checks that follow prove that recurrence and notification
    // keep their stored values.
    EXPECT_EQ(call("update_occasion", (R"({"id": ")" + nth(2) + R"(", "leadDays": 4})").toUtf8()),
              QStringLiteral("Updated the occasion."));
    const data::Marker renewal = markers()[1];
    EXPECT_EQ(renewal.leadDays, 4);
    EXPECT_EQ(renewal.recurrence, QStringLiteral("yearly"));
    EXPECT_TRUE(renewal.notify);
    // Four days of lead now cover the four days to 14 March, which brings in the occasion left out
    // before.
    EXPECT_TRUE(call("get_occasions_due").contains(QStringLiteral("Renewal \u2014 Mar 14, 2025 (coming up)")));
    EXPECT_EQ(call("update_occasion", R"({"id": "nope", "notify": false})"), QStringLiteral("Updated the occasion."));

    // An update without a changed field is refused, but one for an unknown id is not. 4294967296
    // is 2^32 and would become a valid lead of 0 if cut to 32 bits, so it has to be caught by
    // range and not by sign.
    const struct {
        const char* name;
        const char* args;
        const char* text;
    } refusals[] = {
        {"update_occasion", R"({"id": "x"})",
         "Nothing to change \u2014 pass at least one of recurrence, leadDays or notify."},
        {"add_occasion", R"({"date": "2025-03-10", "label": "x", "recurrence": "Yearly"})",
         "\"recurrence\" must be one of: none, yearly, monthly"},
        {"update_occasion", R"({"id": "x", "recurrence": "weekly"})",
         "\"recurrence\" must be one of: none, yearly, monthly"},
        {"add_occasion", R"({"date": "2025-03-10", "label": "x", "leadDays": -1})", "\"leadDays\" cannot be negative."},
        {"update_occasion", R"({"id": "x", "leadDays": -2})", "\"leadDays\" cannot be negative."},
        {"add_occasion", R"({"date": "2025-03-10", "label": "x", "leadDays": 4294967296})",
         "\"leadDays\" is out of range: it must lie between -2147483648 and 2147483647"},
        {"add_occasion", R"({"label": "x"})", "\"date\" is required and must be an ISO 8601 date string"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.name, r.args), QString::fromUtf8(r.text)) << r.name << " " << r.args;
    // The four occasions added at the start; no refused call stored another.
    EXPECT_EQ(markers().size(), 4);
}

TEST_F(ScheduleToolsTest, SavedSelectionsFrozenAndLive)
{
    EXPECT_EQ(call("list_saved_selections"), QStringLiteral("No saved selections."));
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(11), at(12));
    auto tray = block(QStringLiteral("t"), at(13), at(14));
    // Gives the test a task outside the schedule, whose title contains "deep" but which has no tag
    // yet.
    tray.unscheduled = true;
    tray.title = QStringLiteral("Tray deep work");
    put(tray);

    // The reply counts the entries given, including the number 1, so it says 3 although only two
    // of them name a task. The name is trimmed, unlike a marker's label.
    EXPECT_EQ(call("save_selection", R"({"name": " Pair ", "ids": ["b", "a", 1]})"),
              QStringLiteral("Saved \"Pair\" with 3 tasks  [") + nth(1) + QStringLiteral("]."));
    EXPECT_EQ(call("save_selection", R"({"name": "None", "ids": []})"),
              QStringLiteral("Saved \"None\" with 0 tasks  [") + nth(2) + QStringLiteral("]."));
    // A plain string where a list of states belongs is ignored, which leaves a filter without
    // conditions, described as "Everything".
    EXPECT_EQ(call("save_filter", R"({"name": "All", "states": "active"})"),
              QStringLiteral("Saved the filter \"All\" (Everything)  [") + nth(3) + QStringLiteral("]."));
    // Repeated states collapse to one, and withinDays 0 means today only. The tag is echoed here
    // as it was typed.
    EXPECT_EQ(call("save_filter", R"({"name": "Soon", "states": ["upcoming", "upcoming"], "withinDays": 0,
                                       "text": "deep", "includeUnscheduled": true, "tags": ["Deep Work"]})"),
              QStringLiteral("Saved the filter \"Soon\" (upcoming · today · #Deep Work · matching \"deep\" · including "
                             "the tray)  [") +
                  nth(4) + QStringLiteral("]."));

    // Stored tags are cleaned when read back.
    EXPECT_EQ(call("list_saved_selections"),
              QStringLiteral("Pair \u2014 frozen list  [%1]\nNone \u2014 frozen list  [%2]\nAll \u2014 Everything  [%3]\n"
                             "Soon \u2014 upcoming · today · #deep-work · matching \"deep\" · including the tray  [%4]")
                  .arg(nth(1), nth(2), nth(3), nth(4)));

    const auto resolve = [this](int n) { return call("resolve_saved_selection", (R"({"id": ")" + nth(n) + R"("})").toUtf8()); };
    // The tasks come back in a different order from the saved "b", "a", and the entry that names
    // no task is dropped.
    EXPECT_EQ(resolve(1), QStringLiteral("Task a  [a]\nTask b  [b]"));
    EXPECT_EQ(resolve(2), QStringLiteral("\"None\" matches nothing right now."));
    EXPECT_EQ(resolve(3), QStringLiteral("Task a  [a]\nTask b  [b]")); // the tray only when asked
    // The title already matches "deep" and the tray is included, but the tag is missing. The
    // conditions of a filter must hold together.
    EXPECT_EQ(resolve(4), QStringLiteral("\"Soon\" matches nothing right now."));
    // Adding the tag, in its cleaned form, makes the same saved filter match. This shows that it
    // is evaluated anew on each resolve.
    wait(repo->setTags(QStringLiteral("t"), {QStringLiteral("deep-work")}));
    EXPECT_EQ(resolve(4), QStringLiteral("Tray deep work  [t]"));
    // A frozen list keeps its ids, but a deleted task no longer appears when the list is resolved.
    wait(repo->deleteBlock(QStringLiteral("a")));
    EXPECT_EQ(resolve(1), QStringLiteral("Task b  [b]"));

    EXPECT_EQ(call("delete_saved_selection", (R"({"id": ")" + nth(1) + R"("})").toUtf8()),
              QStringLiteral("Deleted the saved selection."));
    EXPECT_EQ(call("delete_saved_selection", R"({"id": "nope"})"), QStringLiteral("Deleted the saved selection."));

    // Lists differ in strictness: "ids" must be an array, while "states" above could be a string.
    // Within a list, state names are matched by exact case, and a number among the priorities is
    // refused, not skipped. The last case uses the id of the selection just deleted, so resolving
    // is refused where deleting an unknown id is not.
    const struct {
        const char* name;
        const char* args;
        const char* text;
    } refusals[] = {
        {"save_filter", R"({"name": "x", "states": ["Active"]})", "\"states\" contains an unknown state: Active"},
        {"save_filter", R"({"name": "x", "priorities": ["low", 3]})", "\"priorities\" contains an unknown priority: 3"},
        {"save_filter", R"({"name": "x", "withinDays": 1.5})", "\"withinDays\" must be a whole number"},
        {"save_filter", R"({"states": ["active"]})", "\"name\" is required and must be a non-empty string"},
        {"save_selection", R"({"name": "x", "ids": "a"})", "\"ids\" must be an array of task ids"},
        {"resolve_saved_selection", R"({"id": "00000000-0000-4000-8000-000000000001"})",
         "No saved selection with id \"00000000-0000-4000-8000-000000000001\". Use list_saved_selections to find one."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal(r.name, r.args), QString::fromUtf8(r.text)) << r.name << " " << r.args;
    EXPECT_EQ(undo->undoCount(), 2); // the tags and the trashing, nothing of the selections
}

TEST_F(ScheduleToolsTest, ScheduleTakesTheNextHalfHourAndUnscheduleTheTray)
{
    // One hour long and in the tray. The length matters, because scheduling without a duration
    // keeps it.
    auto b = block(QStringLiteral("a"), at(9), at(10));
    b.unscheduled = true;
    put(b);
    const struct {
        // The first two cases sit on either side of the half hour. 14:29 moves up to 14:30, but
        // exactly 14:30 goes on to 15:00, since the next half hour must lie after now. The third
        // gives its own start and length, so the clock plays no part, and the text "45" is read as
        // a number.
        DateTime now;
        const char* args;
        const char* reply;
    } cases[] = {
        {at(14, 29), R"({"id": "a"})", "Scheduled \"Task a\" for Mar 10, 2025 14:30\u201315:30."},
        {at(14, 30), R"({"id": "a"})", "Scheduled \"Task a\" for Mar 10, 2025 15:00\u201316:00."},
        {at(8), R"({"id": "a", "start": "2025-03-11T09:00:00", "durationMinutes": "45"})",
         "Scheduled \"Task a\" for Mar 11, 2025 09:00\u201309:45."},
    };
    for (const auto& c : cases) {
        // The clock must be set before the call, because the default start is worked out from it.
        clock.fixed().set(c.now);
        put(b); // back in the tray at its own length
        EXPECT_EQ(call("schedule_task", c.args), QString::fromUtf8(c.reply)) << c.args;
        EXPECT_FALSE(row(QStringLiteral("a"))->unscheduled);
        EXPECT_EQ(label(), QStringLiteral("Schedule task"));
    }

    EXPECT_EQ(call("unschedule_task", R"({"id": "a"})"), QStringLiteral("Moved \"Task a\" to the tray."));
    EXPECT_TRUE(row(QStringLiteral("a"))->unscheduled);
    EXPECT_EQ(label(), QStringLiteral("Unschedule task"));

    // Taken after the successful calls, so the comparison below covers only the refused ones.
    const int steps = undo->undoCount();
    // Leaving "start" out is allowed, but an empty string is refused as if the value were missing;
    // it does not fall back to the next half hour. A duration must be at least one minute.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"id": "a", "start": ""})", "\"start\" is required and must be an ISO 8601 date string"},
        {R"({"id": "a", "start": 9})", "\"start\" must be a string"},
        {R"({"id": "a", "durationMinutes": 0})", "\"durationMinutes\" must be at least 1"},
        {R"({"id": "a", "durationMinutes": -30})", "\"durationMinutes\" must be at least 1"},
        {R"({"id": "zz"})", "No task with id \"zz\". Use list_tasks or search_tasks to find one."},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("schedule_task", r.args), QString::fromUtf8(r.text)) << r.args;
    EXPECT_EQ(undo->undoCount(), steps);
    // The refusals must not have pulled the task out of the tray.
    EXPECT_TRUE(row(QStringLiteral("a"))->unscheduled);
}

TEST_F(ScheduleToolsTest, RippleMovesTheRestOfTheLaneOrNothing)
{
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));
    put(QStringLiteral("c"), at(12), at(13));
    // Lies after b in time but in another lane, to tell "later" from "later in the same lane". The
    // undo label further down speaks of 2 blocks, which are b and c.
    put(QStringLiteral("x"), at(11, 30), at(12), QStringLiteral("other"));
    lane(QStringLiteral("other"), 1);

    const struct {
        const char* args;
        const char* reply;
        // Measured from the original times, not from the previous case, because the shifts add up
        // on the same rows. 0.4 minutes is 24 seconds, 15 more minutes make 924, and -15.4 minutes
        // is -924 seconds, which returns to 0.
        int shiftSeconds; // of every task from b on
    } cases[] = {
        {R"({"id": "b", "minutes": 0})", "Rippled \"Task b\" and everything after it by 0 minutes.", 0},
        {R"({"id": "b", "minutes": 0.4})", "Rippled \"Task b\" and everything after it by 0 minutes.", 24},
        {R"({"id": "b", "minutes": "15"})", "Rippled \"Task b\" and everything after it by 15 minutes.", 924},
        {R"({"id": "b", "minutes": -15.4})", "Rippled \"Task b\" and everything after it by -15 minutes.", 0},
    };
    for (const auto& c : cases) {
        // The reply rounds to whole minutes while the stored shift keeps the seconds, so 0.4 reads
        // as "0 minutes" and still moves the tasks.
        EXPECT_EQ(call("ripple_move_task", c.args), QString::fromUtf8(c.reply)) << c.args;
        EXPECT_EQ(row(QStringLiteral("b"))->start, at(10) + Duration::fromSeconds(c.shiftSeconds)) << c.args;
        EXPECT_EQ(row(QStringLiteral("c"))->start, at(12) + Duration::fromSeconds(c.shiftSeconds)) << c.args;
        EXPECT_EQ(row(QStringLiteral("a"))->start, at(9));
    }
    // Four cases ran, and three of them moved something. The first passed exactly 0.
    EXPECT_EQ(undo->undoCount(), 3); // no step for the zero shift
    EXPECT_EQ(label(), QStringLiteral("Ripple 2 blocks"));

    // b would land on a, which is not carried along.
    EXPECT_EQ(call("ripple_move_task", R"({"id": "b", "minutes": -30})"),
              QStringLiteral("Did not ripple \"Task b\": it or a task after it would land on another task in its lane, "
                             "so nothing moved."));
    // The lone check on c matters: it had room to move, so its unchanged start shows that the
    // ripple is refused as a whole.
    EXPECT_EQ(row(QStringLiteral("c"))->start, at(12));
    EXPECT_EQ(undo->undoCount(), 3);

    // 1e300 is beyond any integer type, while 1.5e11 minutes is 9e15 milliseconds. That still fits
    // 64 bits but exceeds the 8.64e15 used as the last moment below, so both a conversion check
    // and a date check are needed.
    const struct {
        const char* args;
        const char* text;
    } refusals[] = {
        {R"({"id": "b", "minutes": "soon"})", "\"minutes\" is required and must be a number"},
        {R"({"id": "b"})", "\"minutes\" is required and must be a number"},
        {R"({"id": "b", "minutes": 1e300})", "\"minutes\" is too large: no task can be shifted that far"},
        {R"({"id": "b", "minutes": 1.5e11})", "\"minutes\" is too large: no task can be shifted that far"},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(refusal("ripple_move_task", r.args), QString::fromUtf8(r.text)) << r.args;

    // b could go that far, but a later task of its lane could not.
    const DateTime last = DateTime::fromMillisecondsSinceEpoch(8640000000000000LL);
    // Ends one hour before the last moment, so a shift of 90 minutes would carry it 30 minutes
    // past.
    put(QStringLiteral("last"), last - Duration::fromHours(2), last - Duration::fromHours(1));
    EXPECT_EQ(refusal("ripple_move_task", R"({"id": "b", "minutes": 90})"),
              QStringLiteral("\"minutes\" is too large: no task can be shifted that far"));
    // The limit is tested for the whole set of moved tasks before the first is written; otherwise
    // b would already stand at 11:30.
    EXPECT_EQ(row(QStringLiteral("b"))->start, at(10));
    EXPECT_EQ(row(QStringLiteral("last"))->end, last - Duration::fromHours(1));
    EXPECT_EQ(undo->undoCount(), 3);
}

TEST_F(ScheduleToolsTest, RelocateMovesTimeAndLaneTogether)
{
    lane(QStringLiteral("other"), 1);
    // lane() returns the stored track, which is then marked archived and written back. The next
    // lane belongs to another space, "clan", so both exist but must not be usable.
    auto archived = lane(QStringLiteral("old"), 2);
    archived.archivedAt = at(7);
    wait(db->upsertTrack(archived.toCompanion()));
    lane(QStringLiteral("shared"), 3, QStringLiteral("clan"));
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("busy"), at(14), at(15), QStringLiteral("other"));

    // Moving a task onto its own time and lane succeeds, so the task does not count as an obstacle
    // to itself.
    EXPECT_EQ(call("relocate_task", R"({"id": "a", "start": "2025-03-10T09:00:00", "end": "2025-03-10T10:00:00",
                                         "trackId": "default"})"),
              QStringLiteral("Relocated \"Task a\" to Mar 10, 2025 09:00\u201310:00."));
    // Even this move without a change is recorded in the task's history and can be undone.
    EXPECT_EQ(models::TaskBlockX::history(*row(QStringLiteral("a"))).back().detail, QStringLiteral("09:00 → 09:00"));
    EXPECT_EQ(label(), QStringLiteral("Move block"));

    const QString refused = QStringLiteral(
        "Did not relocate \"Task a\": that lane already has a task at that time, is archived, or is not a lane in this "
        "space. Check list_tracks and pick a free lane or another time.");
    // One lane for each reason to say no: "other" is busy from 14:00 to 15:00 and overlaps the
    // wanted 14:30, "old" is archived, "shared" is in another space and "nowhere" does not exist.
    // They share one answer. The loop variable hides the fixture's lane() helper inside the loop.
    for (const char* lane : {"other", "old", "shared", "nowhere"}) {
        const std::string args = std::string(R"({"id": "a", "start": "2025-03-10T14:30:00", "end": "2025-03-10T15:30:00", "trackId": ")") +
                                 lane + R"("})";
        EXPECT_EQ(call("relocate_task", args.c_str()), refused) << lane;
    }
    EXPECT_EQ(row(QStringLiteral("a"))->start, at(9));

    // The lane that was busy at 14:30 is free at 16:00, so the earlier answer depended on the time
    // and not on the lane. Blanks around the lane id are trimmed.
    EXPECT_EQ(call("relocate_task", R"({"id": "a", "start": "2025-03-10T16:00:00", "end": "2025-03-10T17:00:00",
                                         "trackId": " other "})"),
              QStringLiteral("Relocated \"Task a\" to Mar 10, 2025 16:00\u201317:00."));
    EXPECT_EQ(row(QStringLiteral("a"))->trackId, QStringLiteral("other"));

    // Equal times are refused too, so a relocated task cannot end up with no length.
    EXPECT_EQ(refusal("relocate_task", R"({"id": "a", "start": "2025-03-10T16:00:00", "end": "2025-03-10T16:00:00",
                                           "trackId": "other"})"),
              QStringLiteral("\"end\" must be after \"start\"."));
    EXPECT_EQ(refusal("relocate_task", R"({"id": "a", "start": "2025-03-10T16:00:00", "end": "2025-03-10T17:00:00"})"),
              QStringLiteral("\"trackId\" is required and must be a non-empty string"));
}

} // namespace
} // namespace tavrin::mcp
