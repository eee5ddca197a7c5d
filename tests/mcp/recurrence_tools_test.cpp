/*
 * Runs the repeat, streak, weekly-target, review and split tools by name with JSON arguments and
 * compares their exact replies. Accepted calls go through call() and rejected ones through
 * refusal(). The stored rows and the undo history are then read back, because a correct sentence
 * alone would not show that the right thing was written. Within a test the calls share one store
 * and one undo history, so later expectations build on earlier calls and the order of steps
 * matters. The expected dates count from Monday 10 March 2025. The last test checks the order,
 * hints and schemas of the registered tools instead of running them.
 */
#include "mcp/mcp_tool.h"
#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "state/repository/task_repository_recurrence.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::mcp {
namespace {

using data::TaskBlock;

// Adds helpers for building a series with known states and for counting its rows. Task "a" is the
// usual subject, and its title in replies is "Task a".
class RecurrenceToolsTest : public test::ToolsTest {
protected:
    const QString a = QStringLiteral("a");

    // The live rows of the series the task belongs to, the task included.
    qsizetype seriesSize(const QString& id)
    {
        // The task must exist, since the row is dereferenced unchecked. Without a recurrence id
        // only the task itself is matched, so the result is 1 even if former instances are still
        // stored.
        const auto family = row(id)->recurrenceId;
        const auto all = rows();
        return std::count_if(all.begin(), all.end(), [&](const TaskBlock& b) {
            return family ? b.recurrenceId == family : b.id == id;
        });
    }

    // One instance of series "s" on a day before today, in the given state.
    void instance(int daysAgo, const char* state)
    {
        // The id is built from the day offset: instance(3, "missed") stores "s3" on 7 March from
        // 09:00 to 10:00. An offset of 0 gives today's instance. Use an offset once per test,
        // because the same offset means the same id.
        auto b = block(QStringLiteral("s%1").arg(daysAgo), at(9).addDays(-daysAgo), at(10).addDays(-daysAgo));
        b.trackId = QStringLiteral("default");
        b.recurrenceId = QStringLiteral("s");
        b.state = QString::fromUtf8(state);
        put(b);
    }

    // Label of the step that undo would take next. With nothing to undo it is an empty string.
    QString label() { return undo->state().undoLabel.value_or(QString()); }
};

TEST_F(RecurrenceToolsTest, IntervalRepeatsWriteTheirInstancesAtOnce)
{
    // One row serves the whole table, so each case replaces the repeat left by the case before it.
    // A count that included older instances would come out too high, for example 90 + 13 after the
    // second case.
    put(a, at(9), at(10));
    const struct {
        const char* args;
        // Instances besides the task itself. The numbers fit 90 days divided by the interval and
        // rounded up, with at least 4: 90 / 7 gives 13, 90 / 3 gives 30, while 30 and 100 days
        // both give 4. Numeric text such as "30" and a whole-valued 3.0 are accepted, and 0 ends
        // the repeat.
        qsizetype instances;
        const char* reply;
    } cases[] = {
        {R"({"id": "a", "days": 1})", 90, "\"Task a\" now repeats every 1 day."},
        {R"({"id": "a", "days": 7})", 13, "\"Task a\" now repeats every 7 days."},
        {R"({"id": "a", "days": 30})", 4, "\"Task a\" now repeats every 30 days."},
        {R"({"id": "a", "days": 100})", 4, "\"Task a\" now repeats every 100 days."},
        {R"({"id": "a", "days": "30"})", 4, "\"Task a\" now repeats every 30 days."},
        {R"({"id": "a", "days": 3.0})", 30, "\"Task a\" now repeats every 3 days."},
        {R"({"id": "a", "days": 0})", 0, "\"Task a\" no longer repeats."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("set_task_repeat", c.args), QString::fromUtf8(c.reply)) << c.args;
        // The extra one is the task itself, which belongs to its own series.
        EXPECT_EQ(seriesSize(a), c.instances + 1) << c.args;
    }
    EXPECT_FALSE(row(a)->recurrenceId);
    // Setting, changing and ending an interval repeat has left nothing to undo.
    EXPECT_FALSE(undo->state().undoLabel);

    const struct {
        const char* args;
        // 4294967303 is 2^32 + 7, so cutting it to 32 bits would silently give a valid 7.
        // 2000000000 does fit 32 bits and is refused for a different reason, the dates it would
        // lead to. The two cases therefore guard separate checks.
        const char* refusal;
    } bad[] = {
        {R"({"id": "a"})", "\"days\" is required and must be a whole number"},
        {R"({"id": "a", "days": "weekly"})", "\"days\" must be a whole number"},
        {R"({"id": "a", "days": 2.5})", "\"days\" must be a whole number"},
        {R"({"id": "a", "days": 4294967303})", "\"days\" is out of range: it must lie between -2147483648 and 2147483647"},
        {R"({"id": "a", "days": 2000000000})",
         "\"days\" is too large: the repeats would fall past the last date the planner can hold"},
        {R"({"id": "zz", "days": 3})", "No task with id \"zz\". Use list_tasks or search_tasks to find one."},
    };
    // A standing repeat is needed before the refusals, so that a call which cleared the old series
    // before checking its arguments would show up in the counts below.
    call("set_task_repeat", R"({"id": "a", "days": 7})");
    for (const auto& b : bad)
        EXPECT_EQ(refusal("set_task_repeat", b.args), QString::fromUtf8(b.refusal)) << b.args;
    // The refused repeat left the standing one whole.
    EXPECT_EQ(seriesSize(a), 14);
    // The interval is checked apart from the count, since other settings could also produce 14
    // rows.
    EXPECT_EQ(row(a)->recurrenceIntervalDays, 7);
}

TEST_F(RecurrenceToolsTest, PatternRepeatsReadDayNamesLoosely)
{
    // As in the interval test, the cases run in order on one row and each replaces the pattern
    // before it.
    put(a, at(9), at(10));
    const struct {
        const char* tool;
        const char* args;
        const char* reply;
        // Weekday patterns give four instances per distinct day: one day 4, two days 8, five days
        // 20. Monthly patterns give 12. "Monday" with "monday" stays at 4, so duplicates collapse
        // after case is ignored. The number 1 in a day list is skipped and not read as a day,
        // which leaves only Friday. Days are reported in week order whatever the order given, and
        // a monthly repeat without an ordinal means the last such day.
        qsizetype instances;
    } cases[] = {
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": ["Monday", "monday"]})", "\"Task a\" now repeats: Mon.", 4},
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": [1, "friday"]})", "\"Task a\" now repeats: Fri.", 4},
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": ["saturday", "sunday"]})", "\"Task a\" now repeats: Weekends.", 8},
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": ["monday", "tuesday", "wednesday", "thursday", "friday"]})",
         "\"Task a\" now repeats: Every weekday.", 20},
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": ["saturday", "monday"]})", "\"Task a\" now repeats: Mon, Sat.", 8},
        {"set_task_repeat_monthly", R"({"id": "a", "weekday": "FRIDAY"})", "\"Task a\" now repeats: Last Friday of every month.", 12},
        {"set_task_repeat_monthly", R"({"id": "a", "weekday": "tuesday", "ordinal": "2"})",
         "\"Task a\" now repeats: 2nd Tuesday of every month.", 12},
        {"set_task_repeat_monthly", R"({"id": "a"})", "\"Task a\" no longer repeats monthly.", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(c.tool, c.args), QString::fromUtf8(c.reply)) << c.args;
        EXPECT_EQ(seriesSize(a), c.instances + 1) << c.args;
    }
    // An empty day list ends an interval repeat too.
    call("set_task_repeat", R"({"id": "a", "days": 3})");
    // The reply speaks of weekdays although the repeat being ended was an interval one. The
    // cleared interval below shows that the two kinds do not stand side by side.
    EXPECT_EQ(call("set_task_repeat_weekdays", R"({"id": "a", "weekdays": []})"),
              QStringLiteral("\"Task a\" no longer repeats on specific weekdays."));
    EXPECT_EQ(seriesSize(a), 1);
    EXPECT_FALSE(row(a)->recurrenceIntervalDays);

    const QString notADay =
        QStringLiteral(" is not a day of the week \u2014 use one of: monday, tuesday, wednesday, thursday, friday, "
                       "saturday, sunday");
    // Loose reading has limits. An unknown name refuses the whole list even beside a valid day,
    // and the short form "Mon" is not accepted although replies print it. The monthly tool refuses
    // a number as weekday, whereas the weekday list skips one. Ordinal 0 is refused and does not
    // stand for "last"; leaving the ordinal out does that.
    const struct {
        const char* tool;
        const char* args;
        QString refusal;
    } bad[] = {
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": "monday"})",
         QStringLiteral("\"weekdays\" must be an array of day names")},
        {"set_task_repeat_weekdays", R"({"id": "a"})", QStringLiteral("\"weekdays\" must be an array of day names")},
        {"set_task_repeat_weekdays", R"({"id": "a", "weekdays": ["monday", "Funday"]})",
         QStringLiteral("\"Funday\"") + notADay},
        {"set_task_repeat_monthly", R"({"id": "a", "weekday": "Mon"})", QStringLiteral("\"Mon\"") + notADay},
        {"set_task_repeat_monthly", R"({"id": "a", "weekday": 3})", QStringLiteral("\"weekday\" must be a string")},
        {"set_task_repeat_monthly", R"({"id": "a", "weekday": "friday", "ordinal": 5})",
         QStringLiteral("\"ordinal\" must be between 1 and 4, or omitted for \"last\".")},
        {"set_task_repeat_monthly", R"({"id": "a", "weekday": "friday", "ordinal": 0})",
         QStringLiteral("\"ordinal\" must be between 1 and 4, or omitted for \"last\".")},
    };
    for (const auto& b : bad)
        EXPECT_EQ(refusal(b.tool, b.args), b.refusal) << b.args;
    // The task had no repeat before these calls, so a size of 1 shows that no refused call started
    // one.
    EXPECT_EQ(seriesSize(a), 1);
}

TEST_F(RecurrenceToolsTest, StoppingKeepsEveryInstanceInOneStep)
{
    put(a, at(9), at(10));
    // Stopping a task that does not repeat, or asking for its lineage, is answered as an ordinary
    // reply and not as a refusal.
    EXPECT_EQ(call("stop_task_repeat", R"({"id": "a"})"), QStringLiteral("\"Task a\" was not repeating."));
    EXPECT_EQ(call("get_task_repeat_family", R"({"id": "a"})"),
              QStringLiteral("\"Task a\" has no repeat or duplicate lineage."));

    call("set_task_repeat_weekdays", R"({"id": "a", "weekdays": ["tuesday"]})");
    const QString family = call("get_task_repeat_family", R"({"id": "a"})");
    const QStringList lines = family.split(QLatin1Char('\n'));
    // One heading, the task itself and four Tuesdays. This is an ASSERT because the lines are
    // indexed next, and a shorter reply would be read out of range.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Lineage of \"Task a\":"));
    // The task keeps its own day, Monday 10 March, although the pattern names only Tuesday. The
    // first generated instance follows on the 11th.
    EXPECT_EQ(lines[1], QStringLiteral("Mar 10, 2025 \u00B7 upcoming  [a]"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Mar 11, 2025 \u00B7 upcoming  ["))) << lines[2].toStdString();

    const qsizetype before = rows().size();
    EXPECT_EQ(call("stop_task_repeat", R"({"id": "a"})"), QStringLiteral("\"Task a\" no longer repeats."));
    // Stopping unlinks the instances but deletes none of them; they stay behind as separate tasks
    // without a series or a rule.
    EXPECT_EQ(rows().size(), before);
    for (const TaskBlock& b : rows()) {
        EXPECT_FALSE(b.recurrenceId) << b.id.toStdString();
        EXPECT_FALSE(b.recurrenceRule) << b.id.toStdString();
    }
    // The complete history holds a single step, so one undo covers the unlinking of the five rows.
    // Neither the earlier stop with nothing to do nor the setting of the pattern added a step.
    EXPECT_EQ(undoLabels(), QStringList{QStringLiteral("Stop repeating")});
}

TEST_F(RecurrenceToolsTest, StreaksCountWithAndWithoutGrace)
{
    put(a, at(9), at(10));
    // A task with neither a recurrence nor a streak group has no chain to count, which is reported
    // differently from a streak of zero.
    EXPECT_EQ(call("get_task_streak", R"({"id": "a"})"),
              QStringLiteral("\"Task a\" is not part of a repeating or duplicated chain."));
    EXPECT_EQ(call("get_best_streak"), QStringLiteral("No task has an active streak."));

    // Oldest first: seven done, one missed, two done; today's instance still to come.
    for (int ago = 10; ago >= 4; --ago)
        instance(ago, "completed");
    instance(3, "missed");
    instance(2, "completed");
    instance(1, "completed");
    instance(0, "upcoming");
    // Counting runs back from today. Today's upcoming instance neither counts nor breaks the
    // streak, s1 and s2 count, and the missed s3 ends it at 2.
    EXPECT_EQ(call("get_task_streak", R"({"id": "s0"})"), QStringLiteral("\"Task s0\": 2 days streak."));
    wait(repo->setStreakGraceEnabled(true));
    // With grace the single missed day is bridged but not counted: 2 + 7 = 9, not 10.
    EXPECT_EQ(call("get_task_streak", R"({"id": "s0"})"), QStringLiteral("\"Task s0\": 9 days streak."));
    // The best streak is reported under the title of the series' oldest instance, s10, not under
    // today's.
    EXPECT_EQ(call("get_best_streak"), QStringLiteral("\"Task s10\": 9 days."));
    EXPECT_EQ(call("get_combined_streak"), QStringLiteral("Combined streak: 9 days across every repeating task."));

    // A lineage of one completed copy.
    auto done = row(a).value();
    // Pointing the streak group at the task's own id is enough to make a chain without any
    // recurrence.
    done.state = QStringLiteral("completed");
    done.streakGroupId = a;
    put(done);
    EXPECT_EQ(call("get_task_streak", R"({"id": "a"})"), QStringLiteral("\"Task a\": 1 day streak."));
    // The combined figure is the sum over separate chains, 9 + 1, not the longest of them.
    EXPECT_EQ(call("get_combined_streak"), QStringLiteral("Combined streak: 10 days across every repeating task."));
}

TEST_F(RecurrenceToolsTest, WeeklyTargetsBelongToTheSeries)
{
    // The offsets are chosen around a week boundary: s7 is Monday 3 March, s1 is Sunday 9 March
    // and s0 is Monday 10 March. The first two share a week and s0 opens the next one.
    instance(7, "completed");
    instance(1, "completed");
    instance(0, "completed");
    EXPECT_EQ(call("get_task_weekly_progress", R"({"id": "s0"})"),
              QStringLiteral("\"Task s0\" has no weekly target set."));
    // Without a target the weekly streak is a plain 0, while the progress tool says that no target
    // is set.
    EXPECT_EQ(call("get_task_weekly_streak", R"({"id": "s0"})"), QStringLiteral("\"Task s0\": 0 weeks streak."));

    EXPECT_EQ(call("set_task_weekly_target", R"({"id": "s0", "target": "1"})"),
              QStringLiteral("Weekly target for \"Task s0\" set to 1."));
    EXPECT_EQ(row(QStringLiteral("s7"))->weeklyTarget, 1); // past instances too
    // Asked through s7, the tool still reports the current week, which holds only s0. The week
    // comes from today, not from the date of the instance named.
    EXPECT_EQ(call("get_task_weekly_progress", R"({"id": "s7"})"), QStringLiteral("\"Task s7\": 1 of 1 this week."));
    // Sunday 9 March lies in the week of Monday 3 March.
    EXPECT_EQ(call("get_task_weekly_progress", R"({"id": "s0", "weekOf": "2025-03-09"})"),
              QStringLiteral("\"Task s0\": 2 of 1 this week."));
    // Both weeks reach the target of 1, with 2 and 1 completions. A week over its target is shown
    // as "2 of 1" and is not capped.
    EXPECT_EQ(call("get_task_weekly_streak", R"({"id": "s0"})"), QStringLiteral("\"Task s0\": 2 weeks streak."));
    EXPECT_EQ(refusal("get_task_weekly_progress", R"({"id": "s0", "weekOf": " "})"),
              QStringLiteral("\"weekOf\" is required and must be an ISO 8601 date string"));
    // -4294967296 is -2^32, which would become 0 if cut to 32 bits, so the range has to be checked
    // on the full value.
    EXPECT_EQ(refusal("set_task_weekly_target", R"({"id": "s0", "target": -4294967296})"),
              QStringLiteral("\"target\" is out of range: it must lie between -2147483648 and 2147483647"));

    // A negative target within range is no error: it clears the target, again across the series.
    EXPECT_EQ(call("set_task_weekly_target", R"({"id": "s0", "target": -3})"),
              QStringLiteral("Cleared the weekly target on \"Task s0\"."));
    EXPECT_FALSE(row(QStringLiteral("s7"))->weeklyTarget);
}

TEST_F(RecurrenceToolsTest, ReviewSpacesTheNextCopy)
{
    put(a, at(9), at(10));
    // Grades are matched by exact case, so "Easy" is refused, but the surrounding blanks of " good
    // " below are trimmed.
    EXPECT_EQ(refusal("review_task", R"({"id": "a", "grade": "Easy"})"),
              QStringLiteral("\"grade\" must be one of: again, hard, good, easy"));
    EXPECT_EQ(refusal("review_task", R"({"id": "a"})"),
              QStringLiteral("\"grade\" is required and must be a non-empty string"));

    const QString reply = call("review_task", R"({"id": "a", "grade": " good "})");
    // The new id is not known in advance, so the copy is found as the row that is not "a". This
    // relies on the review adding exactly one row.
    TaskBlock copy;
    for (const TaskBlock& b : rows()) {
        if (b.id != a)
            copy = b;
    }
    EXPECT_EQ(reply, QStringLiteral("\"Task a\" reviewed (good) \u2014 next on Mar 13, 2025  [") + copy.id +
                         QStringLiteral("]."));
    EXPECT_EQ(copy.start.toLocal().day(), 13);
    // From 10 March a first "good" spaces the copy three days on. The interval is stored on the
    // copy, and the reviewed task itself becomes completed.
    EXPECT_EQ(copy.adaptiveIntervalDays, 3);
    EXPECT_EQ(models::TaskBlockX::blockState(*row(a)), models::BlockState::completed);

    EXPECT_EQ(call("enable_adaptive_review", R"({"id": "a"})"), QStringLiteral("Spaced review is on for \"Task a\"."));
    // Switching spacing on starts the task at an interval of one day; the three days belong to the
    // copy.
    EXPECT_EQ(row(a)->adaptiveIntervalDays, 1);
    EXPECT_EQ(label(), QStringLiteral("Enable adaptive spacing"));
    EXPECT_EQ(call("disable_adaptive_review", R"({"id": "a"})"), QStringLiteral("Spaced review is off for \"Task a\"."));
    EXPECT_FALSE(row(a)->adaptiveEaseFactor);
    EXPECT_EQ(label(), QStringLiteral("Disable adaptive spacing"));
}

TEST_F(RecurrenceToolsTest, SplitsCutsAndCopies)
{
    // Two hours long, so that the split, the cut and the move below can each shorten the same task
    // further.
    put(a, at(9), at(11));
    const QString between = QStringLiteral("\"at\" must fall strictly between the task's start and end.");
    const QString outside = QStringLiteral("The cut span must fall strictly inside the task, with cutEnd after cutStart.");
    const struct {
        const char* tool;
        const char* args;
        QString refusal;
    } bad[] = {
        {"split_task", R"({"id": "a", "at": "2025-03-10T09:00:00"})", between},
        {"split_task", R"({"id": "a", "at": "2025-03-10T11:00:00"})", between},
        {"split_task", R"({"id": "a", "at": "soon"})",
         QStringLiteral("\"at\" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00.")},
        {"cut_task", R"({"id": "a", "cutStart": "2025-03-10T10:00:00", "cutEnd": "2025-03-10T10:00:00"})", outside},
        {"cut_task", R"({"id": "a", "cutStart": "2025-03-10T08:00:00", "cutEnd": "2025-03-10T10:00:00"})", outside},
        {"cut_task", R"({"id": "a", "cutStart": "2025-03-10T10:00:00"})",
         QStringLiteral("\"cutEnd\" is required and must be an ISO 8601 date string")},
        {"join_task_group", R"({"id": "a", "groupId": " "})",
         QStringLiteral("\"groupId\" is required and must be a non-empty string")},
    };
    for (const auto& b : bad)
        EXPECT_EQ(refusal(b.tool, b.args), b.refusal) << b.args;
    EXPECT_EQ(call("get_task_segments", R"({"id": "a"})"), QStringLiteral("\"Task a\" has never been split."));

    // A cut point outside the task is the repository's refusal; nothing is written.
    const qsizetype before = rows().size();
    // This error comes out of call() as an InvalidArgument, so it is caught by type here and not
    // read through refusal(). The ADD_FAILURE makes the test fail if nothing is thrown.
    try {
        call("move_rest_to_tomorrow", R"({"id": "a", "at": "2025-03-10T12:00:00"})");
        ADD_FAILURE() << "not refused";
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Split point must fall strictly inside the block"));
    }
    EXPECT_EQ(rows().size(), before);
    EXPECT_FALSE(undo->state().undoLabel);

    const QString split = call("split_task", R"({"id": "a", "at": "2025-03-10T10:00:00"})");
    // Takes the text after the second "[" and cuts it at the next "]". From "into [a] and [xyz]."
    // this yields "xyz", the id of the new part.
    const QString part = split.section(QLatin1Char('['), 2).section(QLatin1Char(']'), 0, 0);
    EXPECT_EQ(split, QStringLiteral("Split \"Task a\" at Mar 10, 2025 10:00\u201310:00 into [a] and [") + part +
                         QStringLiteral("]."));
    const std::string partArgs = "{\"id\": \"" + part.toStdString() + "\"}";
    // Asked by the id of the new part, the tool lists both segments, so the link can be followed
    // from either side.
    EXPECT_EQ(call("get_task_segments", partArgs.c_str()),
              QStringLiteral("Segments of \"Task a\":\nMar 10, 2025 09:00\u201310:00 \u00B7 upcoming  [a]\n"
                             "Mar 10, 2025 10:00\u201311:00 \u00B7 upcoming  [") + part + QStringLiteral("]"));

    // After the split the task runs from 09:00 to 10:00. Cutting out 09:20 to 09:40 leaves "a"
    // ending at 09:20.
    const QString cut = call("cut_task", R"({"id": "a", "cutStart": "2025-03-10T09:20:00", "cutEnd": "2025-03-10T09:40:00"})");
    EXPECT_TRUE(cut.startsWith(QStringLiteral("Cut \"Task a\" into [a] and ["))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("], with a gap between them."))) << cut.toStdString();
    EXPECT_TRUE(row(a)->groupId);

    // 09:10 lies inside the remaining 09:00 to 09:20. Changing the cut times above can push this
    // point outside the task and turn the call into an error.
    const QString moved = call("move_rest_to_tomorrow", R"({"id": "a", "at": "2025-03-10T09:10:00"})");
    EXPECT_TRUE(moved.startsWith(QStringLiteral("Stopped \"Task a\" and moved the rest to tomorrow  ["))) << moved.toStdString();
    EXPECT_EQ(row(a)->end, at(9, 10));

    EXPECT_EQ(call("join_task_group", R"({"id": "a", "groupId": " g1 "})"), QStringLiteral("\"Task a\" joined group [g1]."));
    EXPECT_EQ(row(a)->groupId, QStringLiteral("g1"));

    // The copy starts at the current time, 08:00, and keeps the ten minutes left to the task,
    // hence 08:00 to 08:10.
    const QString dup = call("duplicate_task", R"({"id": "a", "anchorToNow": "true"})");
    EXPECT_TRUE(dup.startsWith(QStringLiteral("Duplicated \"Task a\" \u2192 \"Task a\" (Mar 10, 2025 08:00\u201308:10)  [")))
        << dup.toStdString();
    // Duplicating also writes to the original: it becomes the head of a streak group named by its
    // own id.
    EXPECT_EQ(row(a)->streakGroupId, a);
    // Newest first. The refused move left no step, and each successful call left exactly one.
    EXPECT_EQ(undoLabels(), (QStringList{QStringLiteral("Duplicate block"), QStringLiteral("Join group"),
                                         QStringLiteral("Move rest to tomorrow"), QStringLiteral("Cut block"),
                                         QStringLiteral("Split block")}));
}

TEST_F(RecurrenceToolsTest, TheSetsFollowTheLifecycleToolsInOrder)
{
    // This local iterator hides the fixture's at() helper for the rest of the test. The named tool
    // is the anchor, and the expected names must follow directly after it.
    const auto at = std::find_if(tools.begin(), tools.end(),
                                 [](const McpTool& t) { return t.name == QLatin1String("list_properties_in_use"); });
    ASSERT_NE(at, tools.end());
    const QStringList expected = QStringLiteral(
        "duplicate_task split_task cut_task move_rest_to_tomorrow join_task_group get_task_segments set_task_repeat "
        "set_task_repeat_monthly set_task_repeat_weekdays stop_task_repeat get_task_repeat_family get_task_streak "
        "set_task_weekly_target get_task_weekly_progress get_task_weekly_streak get_best_streak get_combined_streak "
        "enable_adaptive_review disable_adaptive_review review_task "
        // the board set stands between the two
        "move_board_item resize_board_item set_board_item_text bring_board_item_to_front set_board_item_color "
        "connect_board_items set_board_connection_label set_board_connection_color delete_board_connection "
        "log_time list_focus_templates "
        "start_focus_session get_focus_session_progress get_live_focus_session extend_focus_session "
        "finalize_focus_session discard_focus_session")
                                     .split(QLatin1Char(' '));
    // The anchor itself accounts for the extra one. This has to stop the test, because the loop
    // dereferences iterators past the anchor.
    ASSERT_GE(tools.end() - at, qsizetype(expected.size()) + 1);
    int readOnly = 0, destructive = 0, idempotent = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const McpTool& t = *(at + 1 + i);
        EXPECT_EQ(t.name, expected[i]);
        // Board tools are checked for their place in the order only and are left out of the hint
        // totals.
        if (t.name.contains(QLatin1String("board")))
            continue;
        const Json hints = McpToolHints::of(t.name);
        // The read-only hint is looked up directly, so each tool counted here must carry it. The
        // other two may be absent and then count as false.
        readOnly += hints["readOnlyHint"] == true;
        destructive += hints.value("destructiveHint", false);
        idempotent += hints.value("idempotentHint", false);
    }
    // Totals over the listed tools outside the board set. Adding a tool to the list or changing a
    // hint means adjusting them; the ten readers are the names starting with get_ or list_.
    EXPECT_EQ(readOnly, 10);
    EXPECT_EQ(destructive, 2);
    EXPECT_EQ(idempotent, 4);
    EXPECT_EQ(tool("set_task_repeat_weekdays").inputSchema["properties"]["weekdays"]["items"]["enum"].size(), 7u);
    // JSON arrays compare in order, so "id" has to come before "grade".
    EXPECT_EQ(tool("review_task").inputSchema["required"], Json::parse(R"(["id", "grade"])"));
}

} // namespace
} // namespace tavrin::mcp
