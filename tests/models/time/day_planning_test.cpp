/*
 * Pins down how a day's task rows become an energy plan, a three-list day plan with its headline,
 * per-day densities and the cells of a month calendar. Small builders make rows and hourly
 * profiles, and the ids that come out are compared as string lists, so order is checked along with
 * membership. Many cases sit in tables looped under SCOPED_TRACE, which names the failing entry.
 * Tests about clock changes put the Berlin zone in place before they build local times.
 */
#include "models/time/day_planning.h"

#include "platform/base/errors.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

// The id also serves as root id and title. The creation time equals the start, so a test about
// creation order has to set createdAt itself.
TaskBlock row(const QString& id, const DateTime& start, const char* state = "upcoming",
              Duration length = Duration::fromHours(1))
{
    TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.colorValue = 0xFF3366CC;
    b.start = start;
    b.end = start + length;
    b.originalPlannedSeconds = length.inSeconds();
    b.state = state;
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

DateTime at(int hour, int minute = 0) { return DateTime::local(2024, 5, 15, hour, minute); }

// Hours not listed stay at zero. A plan needs the whole profile to sum to at least 8 before it
// gives moves, which 5 + 3 over two hours meets as well as 8 in one.
QList<int> profileWith(std::initializer_list<std::pair<int, int>> hours)
{
    QList<int> p(24, 0);
    for (const auto& [hour, value] : hours)
        p[hour] = value;
    return p;
}

ChecklistItem item(const QString& id, TaskEffort effort, bool done = false)
{
    return {id, id, done, effort, std::nullopt, std::nullopt};
}

QStringList ids(const QList<TaskBlock>& rows)
{
    QStringList out;
    for (const TaskBlock& b : rows)
        out << b.id;
    return out;
}

// "id→HH:MM" per move, in plan order.
QStringList moves(const EnergyPlan& plan)
{
    QStringList out;
    for (const EnergyMove& m : plan.moves)
        out << QStringLiteral("%1→%2").arg(m.taskId).arg(m.to.hour(), 2, 10, QLatin1Char('0'));
    return out;
}

} // namespace

// ---- energy plan ----

TEST(EnergyPlan, NeedsEnoughProfileAndTwoTasks)
{
    const QList<TaskBlock> two{row("a", at(9)), row("b", at(15))};
    QList<int> seven = profileWith({{15, 7}});
    EXPECT_TRUE(EnergyPlan::build(seven, {}, two).moves.isEmpty());
    const QList<int> eight = profileWith({{15, 8}});
    EXPECT_TRUE(EnergyPlan::build(eight, {}, {row("a", at(9))}).moves.isEmpty());
    const EnergyPlan plan = EnergyPlan::build(eight, {}, two);
    EXPECT_EQ(plan.profile, eight);
    EXPECT_EQ(plan.moves.size(), 2);
    EXPECT_FALSE(EnergyPlan{}.hasSuggestions());
}

// Both profiles sum to more than 8 and the task list is empty, so the exception shows that the
// length is checked before the quiet return for too few tasks.
TEST(EnergyPlan, RejectsAProfileOfTheWrongLength)
{
    EXPECT_THROW(EnergyPlan::build(QList<int>(23, 1), {}, {}), InvalidArgument);
    EXPECT_THROW(EnergyPlan::build(QList<int>(25, 1), {}, {}), InvalidArgument);
}

TEST(EnergyPlan, HardestTaskGetsTheStrongestHour)
{
    const QList<TaskBlock> tasks{row("early", at(9)), row("late", at(15))};
    const QHash<QString, QList<ChecklistItem>> lists{{"early", {item("i", TaskEffort::high)}}};
    // The slots handed out are the tasks' own start times. 15:00 carries 5 and 09:00 carries 3, so
    // the high-effort task moves to 15:00 and the other takes the 09:00 it left free.
    const EnergyPlan plan = EnergyPlan::build(profileWith({{15, 5}, {9, 3}}), lists, tasks);
    ASSERT_EQ(plan.moves.size(), 2);
    EXPECT_EQ(plan.moves[0], (EnergyMove{"early", "early", at(9), at(15), TaskEffort::high}));
    EXPECT_EQ(plan.moves[1], (EnergyMove{"late", "late", at(15), at(9), TaskEffort::none}));
    EXPECT_TRUE(plan.hasSuggestions());
}

// Checks two sorts and their tie rules: tasks by effort and then by start, slots by energy and
// then by time. The n-th task receives the n-th slot.
TEST(EnergyPlan, RankingAndTies)
{
    struct Case {
        const char* what;
        QList<int> profile;
        QList<TaskBlock> tasks;
        QHash<QString, QList<ChecklistItem>> lists;
        QStringList moves;
        bool suggestions;
    };
    TaskBlock focused = row("focus", at(11));
    focused.highFocus = true;
    // In the first case the slots are 10:00 with 9 and 11:00 with 0; a task without any effort
    // outranks a low one and so gets 10:00. In the third case both tasks land where they already
    // were: the moves are still listed, but hasSuggestions is false because no start changes.
    const QList<Case> cases{
        {"no effort ranks above low", profileWith({{10, 9}}), {row("low", at(10)), row("plain", at(11))},
         {{"low", {item("i", TaskEffort::low)}}}, {"plain→10", "low→11"}, true},
        {"equal energy: earlier slot to the hardest", profileWith({{8, 4}, {14, 4}}),
         {row("easy", at(8)), row("hard", at(14))}, {{"hard", {item("i", TaskEffort::high)}}},
         {"hard→08", "easy→14"}, true},
        {"equal rank: earlier task first, keeps its place", profileWith({{9, 5}, {10, 4}}),
         {row("second", at(10)), row("first", at(9))}, {}, {"first→09", "second→10"}, false},
        {"high focus counts as high", profileWith({{8, 9}}),
         {row("med", at(8)), focused}, {{"med", {item("i", TaskEffort::medium)}}}, {"focus→08", "med→11"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EnergyPlan plan = EnergyPlan::build(c.profile, c.lists, c.tasks);
        EXPECT_EQ(moves(plan), c.moves);
        EXPECT_EQ(plan.hasSuggestions(), c.suggestions);
    }
}

TEST(EnergyPlan, EffortOf)
{
    TaskBlock plain = row("t", at(9));
    TaskBlock focus = plain;
    focus.highFocus = true;
    struct Case {
        const char* what;
        const TaskBlock& task;
        QList<ChecklistItem> items;
        TaskEffort effort;
    };
    // Open items decide first, by their highest effort. Only when none is open does the high-focus
    // flag count, and without it the result is none. That is why a low open item pulls a focused
    // task down to low.
    const QList<Case> cases{
        {"done high item, high focus", focus, {item("a", TaskEffort::high, true)}, TaskEffort::high},
        {"done high item", plain, {item("a", TaskEffort::high, true)}, TaskEffort::none},
        {"open item wins over done ones", plain, {item("a", TaskEffort::high, true), item("b", TaskEffort::low)},
         TaskEffort::low},
        {"highest open item", plain, {item("a", TaskEffort::medium), item("b", TaskEffort::high)}, TaskEffort::high},
        {"open item beats high focus", focus, {item("a", TaskEffort::low)}, TaskEffort::low},
        {"no items", plain, {}, TaskEffort::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EnergyPlan::effortOf(c.task, c.items), c.effort);
    }
}

// ---- day plan ----

TEST(DayPlan, SortsRowsIntoTheThreeLists)
{
    // Half past midnight separates calendar days from elapsed time: 23:00 the evening before is
    // only 90 minutes ago and still belongs to yesterday, while 23:59 lies ahead and belongs to
    // today.
    const DateTime now = at(0, 30);
    const DateTime yesterday23 = DateTime::local(2024, 5, 14, 23);
    TaskBlock deletedTray = row("deletedTray", at(9));
    deletedTray.unscheduled = true;
    deletedTray.deleted = true;
    // Starts today at 09:00 yet appears in none of the three lists, because a task that never
    // expires is left out of the day plan.
    TaskBlock endless = row("forever", at(9));
    endless.neverExpires = true;
    TaskBlock trayHighLate = row("trayHigh", at(9));
    trayHighLate.unscheduled = true;
    trayHighLate.priority = "high";
    trayHighLate.createdAt = at(0, 10);
    TaskBlock trayLowEarly = trayHighLate;
    trayLowEarly.id = "trayLow";
    trayLowEarly.priority = "low";
    trayLowEarly.createdAt = yesterday23;
    TaskBlock trayLowOlder = trayLowEarly;
    trayLowOlder.id = "trayLowOlder";
    trayLowOlder.createdAt = DateTime::local(2024, 5, 1);
    TaskBlock deletedToday = row("deletedToday", at(8));
    deletedToday.deleted = true;

    const QList<TaskBlock> rows{
        row("yActive", yesterday23, "active"),
        row("yCompleted", DateTime::local(2024, 5, 14, 20), "completed"),
        row("yMissed", DateTime::local(2024, 5, 14, 9), "missed"),
        row("yPartial", DateTime::local(2024, 5, 14, 10), "partial"),
        row("yCancelled", DateTime::local(2024, 5, 14, 11), "cancelled"),
        row("twoDaysAgo", DateTime::local(2024, 5, 13, 9), "missed"),
        row("tLate", at(23, 59), "completed"),
        row("tEarly", at(0), "missed"),
        row("tomorrow", DateTime::local(2024, 5, 16, 0)),
        deletedTray, endless, trayLowEarly, trayHighLate, trayLowOlder, deletedToday,
    };
    const DayPlan plan = buildDayPlan(rows, now);
    // Active, partial and missed rows count as not having happened; completed and cancelled ones
    // drop out. The order is latest start first, 23:00, 10:00, 09:00, whereas today's list runs
    // from the earliest.
    EXPECT_EQ(ids(plan.missedYesterday), (QStringList{"yActive", "yPartial", "yMissed"}));
    EXPECT_EQ(ids(plan.today), (QStringList{"tEarly", "tLate"}));
    // Priority comes before age: the high row leads although it was created last, then the low
    // rows follow from the oldest, 1 May before 14 May.
    EXPECT_EQ(ids(plan.tray), (QStringList{"trayHigh", "trayLowOlder", "trayLow"}));
}

TEST(DayPlan, DayWindowsFollowTheCalendarAcrossDst)
{
    const test::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* what;
        DateTime now;
        QStringList today;
        QStringList yesterday;
    };
    // 31 March 2024 has 23 hours, 27 October 2024 has 25.
    const QList<Case> cases{
        {"short day", DateTime::local(2024, 3, 31, 12), {"a", "b"}, {"y"}},
        {"long day", DateTime::local(2024, 10, 27, 12), {"a", "b"}, {"y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = c.now.fields();
        // Windows of a fixed 24 hours would fail here. From midnight on 31 March they would reach
        // 01:00 on 1 April and take in "next"; from midnight on 27 October they would stop at
        // 23:00 and lose "b". The day after 31 March is passed as day 32, so DateTime::local has
        // to roll it over into April.
        const QList<TaskBlock> rows{
            row("y", DateTime::local(f.year, f.month, f.day - 1, 23, 30)),
            row("a", DateTime::local(f.year, f.month, f.day, 0, 0)),
            row("b", DateTime::local(f.year, f.month, f.day, 23, 30)),
            row("next", DateTime::local(f.year, f.month, f.day + 1, 0, 30)),
        };
        const DayPlan plan = buildDayPlan(rows, c.now);
        EXPECT_EQ(ids(plan.today), c.today);
        EXPECT_EQ(ids(plan.missedYesterday), c.yesterday);
    }
}

TEST(DayPlan, Headlines)
{
    const TaskBlock up = row("up", at(9), "upcoming");
    const TaskBlock active = row("act", at(10), "active");
    const TaskBlock done = row("done", at(11), "completed");
    const TaskBlock missed = row("miss", at(12), "missed");
    const TaskBlock partial = row("part", at(13), "partial");
    struct Case {
        DayPlan plan;
        QString headline;
    };
    // Each plan lists yesterday's misses, today and the tray, in that order. Misses from yesterday
    // win over everything else, then tasks on today, then the tray. Of up, done and active only
    // two are still open, and missed or partial rows on today count as finished with.
    const QList<Case> cases{
        {{}, "Nothing planned, nothing waiting. A blank day."},
        {{{}, {}, {up, up, up}}, "Nothing on today yet — 3 waiting in the tray."},
        {{{missed}, {}, {}}, "1 thing didn't happen yesterday."},
        {{{missed, missed}, {up}, {up}}, "2 things didn't happen yesterday."},
        {{{}, {up, done, active}, {up}}, "2 still to do today."},
        {{{}, {done, missed}, {}}, "Everything on today is done."},
        {{{}, {partial}, {up}}, "Everything on today is done."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plan.headline(), c.headline);
}

TEST(DayPlan, CommittedAndUnresolved)
{
    const DayPlan plan{{row("y", at(1), "missed")},
                       {row("a", at(9), "completed", Duration::fromMinutes(30)),
                        row("b", at(10), "active", Duration::fromMinutes(45)),
                        row("c", at(11), "upcoming", Duration::fromMinutes(15)),
                        row("d", at(12), "cancelled", Duration::fromMinutes(10))},
                       {}};
    EXPECT_EQ(plan.committed(), Duration::fromMinutes(100));
    EXPECT_EQ(plan.unresolvedToday(), 2);
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_TRUE(DayPlan{}.isEmpty());
    EXPECT_EQ(DayPlan{}.committed(), Duration::zero());
}

TEST(DayPlan, TitleFallsBackToUntitled)
{
    TaskBlock b = row("t", at(9));
    for (const auto& [title, shown] : QList<std::pair<QString, QString>>{
             {"  Write report \n", "Write report"}, {"   ", "Untitled task"}, {"", "Untitled task"}}) {
        b.title = title;
        EXPECT_EQ(DayPlan::_title(b), shown);
    }
}

// ---- densities ----

TEST(DayDensity, CountsScheduledRowsPerDay)
{
    TaskBlock trayRow = row("tray", at(9));
    trayRow.unscheduled = true;
    TaskBlock gone = row("gone", at(9), "completed");
    gone.deleted = true;
    // The row for the 17th comes first to show that the result is sorted by day. The tray row and
    // the deleted one add to neither number, and the 16th gets no entry.
    const QList<TaskBlock> rows{row("b1", DateTime::local(2024, 5, 17, 9)), row("a1", at(9), "completed"),
                                row("a2", at(23, 30)),                          row("a3", at(0), "missed"),
                                trayRow,                                        gone};
    const QList<DayDensity> days = buildDayDensities(rows);
    EXPECT_EQ(days, (QList<DayDensity>{{DateTime::local(2024, 5, 15), 3, 1}, {DateTime::local(2024, 5, 17), 1, 0}}));
    EXPECT_DOUBLE_EQ(days[0].intensity(), 0.5);

    // Intensity is the count divided by 6 and capped at 1, so 3 gives 0.5 and 9 gives 1.0 instead
    // of 1.5.
    for (const auto& [count, heat] : QList<std::pair<int, double>>{{0, 0.0}, {1, 1.0 / 6}, {6, 1.0}, {9, 1.0}})
        EXPECT_DOUBLE_EQ((DayDensity{{}, count, 0}.intensity()), heat);
}

// ---- month grid ----

TEST(MonthGrid, Geometry)
{
    struct Case {
        DateTime anyTime;
        DateTime first;
        int blanks;
        int days;
    };
    // Weeks start on Monday, so the blanks equal the days between Monday and the first of the
    // month: none for a Monday, 3 for Thursday 1 February 2024, 6 for a Sunday.
    const QList<Case> cases{
        {DateTime::local(2024, 4, 30, 23, 59), DateTime::local(2024, 4, 1), 0, 30}, // starts on a Monday
        {DateTime::local(2024, 9, 17, 15, 45), DateTime::local(2024, 9, 1), 6, 30}, // starts on a Sunday
        {DateTime::local(2024, 2, 10), DateTime::local(2024, 2, 1), 3, 29},         // leap February
        {DateTime::local(2023, 2, 10), DateTime::local(2023, 2, 1), 2, 28},
        {DateTime::local(2024, 12, 31, 12), DateTime::local(2024, 12, 1), 6, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anyTime.toIso8601().toStdString());
        EXPECT_EQ(MonthGrid::forMonth(c.anyTime), (MonthGrid{c.first, c.blanks, c.days}));
    }
}

TEST(MonthGrid, DayAtCells)
{
    const MonthGrid may2024 = MonthGrid::forMonth(DateTime::local(2024, 5, 20)); // starts on a Wednesday
    EXPECT_EQ(may2024.leadingBlanks, 2);
    // With two blanks, a cell holds day cell − 2 + 1, so cell 2 is the 1st and cell 32 the 31st.
    // The two extreme integers require the range check to avoid arithmetic that overflows, such as
    // subtracting the blanks from INT_MIN.
    const QList<std::pair<int, std::optional<DateTime>>> cells{
        {0, std::nullopt},
        {1, std::nullopt},
        {2, DateTime::local(2024, 5, 1)},
        {32, DateTime::local(2024, 5, 31)},
        {33, std::nullopt},
        {-1, std::nullopt},
        {INT_MIN, std::nullopt},
        {INT_MAX, std::nullopt},
    };
    for (const auto& [cell, day] : cells)
        EXPECT_EQ(may2024.dayAt(cell), day) << cell;
}

TEST(MonthGrid, MidnightsInBerlin)
{
    const test::ScopedTimeZone berlin("Europe/Berlin");
    const MonthGrid march = MonthGrid::forMonth(DateTime::local(2024, 3, 31, 12));
    EXPECT_EQ(march.firstDay, DateTime::local(2024, 3, 1));
    EXPECT_EQ(march.leadingBlanks, 4);
    // The day after the clocks change still starts at local midnight.
    EXPECT_EQ(march.dayAt(4 + 30), DateTime::local(2024, 3, 31));
    EXPECT_EQ(march.dayAt(4 + 30)->hour(), 0);
}
