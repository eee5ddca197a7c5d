/*
 * Exercises the helpers that look at a schedule around a given moment: free slots between tasks,
 * gaps inside groups, running tasks, the brief lines for two panels and the milestones of a single
 * task. Rows get explicit starts and ends, and the current time is passed in, so nothing depends
 * on the real clock. Many results are flattened to short strings before comparison, which makes
 * order, wording and scores part of the expectation. Tray and deleted rows are mixed in to show
 * that they take up no time.
 */
#include "models/time/gaps.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::models;
using data::TaskBlock;

namespace {

DateTime at(int hour, int minute = 0, int second = 0) { return DateTime::local(2024, 5, 15, hour, minute, second); }
DateTime dayAt(int day, int hour, int minute = 0) { return DateTime::local(2024, 5, day, hour, minute); }

// Takes the end instead of a length so that a test can build a block that is empty or ends before
// it starts; the planned seconds are then zero or negative.
TaskBlock row(const QString& id, const DateTime& start, const DateTime& end, const char* state = "upcoming")
{
    TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.colorValue = 0xFF3366CC;
    b.start = start;
    b.end = end;
    b.originalPlannedSeconds = (end - start).inSeconds();
    b.state = QString::fromLatin1(state);
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

TaskBlock grouped(const QString& id, const char* group, const char* lane, const DateTime& start, const DateTime& end)
{
    TaskBlock b = row(id, start, end);
    b.groupId = QString::fromLatin1(group);
    b.trackId = QString::fromLatin1(lane);
    return b;
}

// "HH:MM–HH:MM" per candidate.
QStringList spans(const QList<GapCandidate>& gaps)
{
    // In an ISO string the date takes ten characters and the T one more, so offset 11 begins the
    // clock time. The date itself is lost in the comparison.
    QStringList out;
    for (const GapCandidate& g : gaps)
        out << g.start.toIso8601().mid(11, 5) + QStringLiteral("–") + g.end.toIso8601().mid(11, 5);
    return out;
}

// "LABEL|text|detail|task|score" per line, "-" for absent values.
QStringList lines(const QList<DayBrief>& briefs, BriefSlot slot)
{
    // Keeps the order of the briefs while filtering by panel, so a comparison also checks how the
    // lines are ranked. The score is the last field.
    QStringList out;
    for (const DayBrief& b : briefs) {
        if (b.slot != slot)
            continue;
        out << QStringList{b.label, b.text, b.detail.value_or(QStringLiteral("-")),
                           b.taskId.value_or(QStringLiteral("-")), QString::number(b.score)}
                   .join(QLatin1Char('|'));
    }
    return out;
}

QStringList milestones(const QList<PlayheadMilestone>& list)
{
    QStringList out;
    for (const PlayheadMilestone& m : list)
        out << m.at.toIso8601().mid(11, 8) + QLatin1Char(' ') + m.text;
    return out;
}

} // namespace

// ---- free slots ----

TEST(FindGaps, OneSlotPerFreeStretchFromSevenOn)
{
    struct Case {
        const char* name;
        Duration length;
        DateTime from;
        DateTime to;
        QList<TaskBlock> rows;
        QStringList expected;
    };
    const Duration hour = Duration::fromHours(1);
    const Duration half = Duration::fromMinutes(30);
    // Each free stretch gives one slot: its start is snapped up to a quarter hour, moved to 07:00
    // or later, and kept only if the whole length still fits. From 09:20 the start becomes 09:30,
    // and an hour from there ends at 10:30, past the window's 10:20. From 04:10 it becomes 04:15,
    // and the quarter is kept on the way forward, giving 07:15, not 07:00.
    const Case cases[] = {
        // 05:00 and 06:00 start too early; 10:00 follows the busy hour.
        {"morning", hour, at(5), at(12), {row("a", at(9), at(10))}, {"07:00–08:00", "10:00–11:00"}},
        {"snapped up", hour, at(9, 10), at(10, 20), {}, {"09:15–10:15"}},
        {"too short once snapped", hour, at(9, 20), at(10, 20), {}, {}},
        {"keeps its quarter", half, at(4, 10), at(9), {}, {"07:15–07:45"}},
        {"exact fit", hour, at(7), at(8), {}, {"07:00–08:00"}},
        // The start alone counts: a slot may run on past 23:00.
        {"late start", hour, at(22, 40), dayAt(16, 0), {}, {"22:45–23:45"}},
        {"too late", half, at(23, 5), dayAt(16, 6), {}, {}},
        // Busy 07:00–10:00 contains 08:00–09:00: the merge keeps 10:00.
        {"contained", half, at(7), at(12), {row("a", at(7), at(10)), row("b", at(8), at(9))}, {"10:00–10:30"}},
        // Touching blocks leave no stretch between them.
        {"touching", half, at(7), at(12), {row("a", at(8), at(9)), row("b", at(9), at(10))},
         {"07:00–07:30", "10:00–10:30"}},
        // Rows beyond the window do not count; one that straddles its start
        // is cut to it.
        {"outside", half, at(8), at(12), {row("a", at(6), at(9)), row("b", at(12), at(13))}, {"09:00–09:30"}},
        // Order of the rows does not matter.
        {"unsorted", half, at(7), at(12), {row("b", at(10), at(11)), row("a", at(8), at(9))},
         {"07:00–07:30", "09:00–09:30", "11:00–11:30"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spans(findGaps(c.length, c.from, c.to, c.rows)), c.expected) << c.name;
}

TEST(FindGaps, StopsAtSixCandidates)
{
    // Busy every other hour from 08:00 leaves eight free hours, 07:00 to 21:00.
    QList<TaskBlock> rows;
    // Seven busy hours start at 8, 10 and so on to 20. Of the eight free hours, the last two at
    // 19:00 and 21:00 fall to the limit of six.
    for (int h = 8; h <= 20; h += 2)
        rows << row(QString::number(h), at(h), at(h + 1));
    const QList<GapCandidate> gaps = findGaps(Duration::fromMinutes(45), at(7), at(22), rows);
    EXPECT_EQ(spans(gaps), (QStringList{"07:00–07:45", "09:00–09:45", "11:00–11:45", "13:00–13:45", "15:00–15:45",
                                        "17:00–17:45"}));
    EXPECT_EQ(gaps.first().duration(), Duration::fromMinutes(45));
}

TEST(FindGaps, WhatTakesNoTimeIsFree)
{
    TaskBlock tray = row("tray", at(7), at(12));
    tray.unscheduled = true;
    TaskBlock trashed = row("trashed", at(7), at(12));
    trashed.deleted = true;
    const TaskBlock empty = row("empty", at(9), at(9));
    const TaskBlock inverted = row("inverted", at(10), at(8));
    // Four hours starting at 07:00 run across both the empty block at 09:00 and the inverted one,
    // so either of them would break the stretch if it counted. The tray and deleted rows would
    // cover the whole window.
    EXPECT_EQ(spans(findGaps(Duration::fromHours(4), at(7), at(12), {tray, trashed, empty, inverted})),
              (QStringList{"07:00–11:00"}));
}

TEST(FindGaps, NothingForEmptyLengthsOrWindows)
{
    EXPECT_TRUE(findGaps(Duration::zero(), at(7), at(12), {}).isEmpty());
    EXPECT_TRUE(findGaps(-Duration::fromHours(1), at(7), at(12), {}).isEmpty());
    EXPECT_TRUE(findGaps(Duration::fromHours(1), at(12), at(12), {}).isEmpty());
    EXPECT_TRUE(findGaps(Duration::fromHours(1), at(12), at(7), {}).isEmpty());
    EXPECT_TRUE(findGaps(Duration::fromHours(1), at(7), at(12), {row("a", at(6), at(13))}).isEmpty());
}

TEST(SnapUp15, NextQuarterHourUnlessOnOne)
{
    const DateTime t = at(10, 15);
    struct Case {
        DateTime in;
        DateTime out;
    };
    // Anything past a quarter hour moves on to the next one, even a single microsecond, so testing
    // the minute alone would not be enough: 10:15:30 has minute 15 and still becomes 10:30. At
    // 23:50 the result crosses into the next day.
    const Case cases[] = {
        {at(10, 7), at(10, 15)},
        {at(10, 15, 30), at(10, 30)},
        {t, t},
        {at(10, 0), at(10, 0)},
        {t + Duration::fromMilliseconds(1), at(10, 30)},
        {t + Duration::fromMicroseconds(1), at(10, 30)},
        {at(10, 59, 59), at(11, 0)},
        {at(23, 50), dayAt(16, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapUp15(c.in), c.out) << c.in.toIso8601().toStdString();
}

// ---- group gaps ----

TEST(GroupGaps, PairsNeighboursOnOneLane)
{
    const QList<TaskBlock> rows{
        grouped("a1", "g1", "A", at(9), at(10)),
        grouped("a2", "g1", "A", at(10), at(11)),    // touches a1: no gap
        grouped("a3", "g1", "A", at(12), at(13)),    // 11:00–12:00 after a2
        grouped("b1", "g1", "B", at(10, 30), at(11)), // other lane: never paired with A
        grouped("x1", "g2", "A", at(11, 15), at(11, 30)),
        grouped("x2", "g2", "A", at(8), at(9)),      // unsorted input
        row("loose", at(10), at(11)),
    };
    const QList<GroupGap> gaps = findGroupGaps(rows);
    // Rows are sorted by start within their group and lane before neighbours are compared, so x2
    // and x1 give 09:00–11:15 although they arrive reversed. The result follows the order in which
    // groups first appear, not the clock, and the row without a group gives nothing.
    EXPECT_EQ(gaps, (QList<GroupGap>{{at(11), at(12), "g1", "A"}, {at(9), at(11, 15), "g2", "A"}}));
}

TEST(GroupGaps, OrderAndOverlaps)
{
    const QList<TaskBlock> rows{
        grouped("b1", "g2", "B", at(9), at(10)),
        grouped("a1", "g1", "A", at(9), at(10)),
        grouped("b2", "g2", "B", at(10, 30), at(11)),
        grouped("c1", "g2", "C", at(8), at(8, 30)),
        grouped("c2", "g2", "C", at(9), at(9, 30)),
        grouped("a2", "g1", "A", at(9, 30), at(10, 30)), // overlaps a1
        grouped("a3", "g1", "A", at(11), at(12)),
    };
    // a1 and a2 overlap, so no gap lies between them and the next one runs from the end of a2,
    // 10:30, to 11:00. Both lanes of g2 come before g1, as g2 appears first.
    EXPECT_EQ(findGroupGaps(rows),
              (QList<GroupGap>{{at(10), at(10, 30), "g2", "B"},
                               {at(8, 30), at(9), "g2", "C"},
                               {at(10, 30), at(11), "g1", "A"}}));
}

TEST(GroupGaps, SkipsTrayAndTrash)
{
    TaskBlock tray = grouped("t", "g", "A", at(10), at(10, 30));
    tray.unscheduled = true;
    TaskBlock trashed = grouped("d", "g", "A", at(11), at(11, 30));
    trashed.deleted = true;
    // Were the tray and deleted rows counted, the single gap would split into 10:30–11:00 and
    // 11:30–12:00.
    const QList<TaskBlock> rows{grouped("a", "g", "A", at(9), at(10)), tray, trashed,
                                grouped("b", "g", "A", at(12), at(13))};
    EXPECT_EQ(findGroupGaps(rows), (QList<GroupGap>{{at(10), at(12), "g", "A"}}));
}

TEST(GroupGaps, ContainingGap)
{
    const QList<GroupGap> gaps{{at(9), at(10), "g1", "A"}, {at(9), at(11), "g2", "A"}, {at(9), at(12), "g3", "B"}};
    struct Case {
        DateTime start;
        DateTime end;
        const char* lane;
        const char* group; // nullptr: none
    };
    // A gap matches when the lane is the same and the whole span lies inside it, with equal edges
    // allowed; the first match in list order wins. 09:30–10:30 outruns g1 and therefore lands in
    // g2, and 11:00–11:30 fits only g3, whose lane is B.
    const Case cases[] = {
        {at(9), at(10), "A", "g1"},        // exact fit
        {at(9, 15), at(9, 45), "A", "g1"}, // inside
        {at(9, 30), at(10, 30), "A", "g2"}, // first gap that holds it
        {at(8, 30), at(9, 30), "A", nullptr},
        {at(10), at(11, 30), "B", "g3"},
        {at(11), at(11, 30), "A", nullptr},
        {at(9), at(10), "C", nullptr},
    };
    for (const Case& c : cases) {
        const auto gap = groupGapContaining(gaps, c.start, c.end, QString::fromLatin1(c.lane));
        ASSERT_EQ(gap.has_value(), c.group != nullptr) << c.lane;
        if (gap)
            EXPECT_EQ(gap->groupId, QString::fromLatin1(c.group));
    }
}

// ---- running tasks ----

TEST(CurrentlyActive, RunningOpenTasksByEnd)
{
    TaskBlock tray = row("tray", at(9), at(11));
    tray.unscheduled = true;
    TaskBlock trashed = row("trashed", at(9), at(11));
    trashed.deleted = true;
    // A task runs from its start up to but not including its end: at 10:00 "startsNow" is in and
    // "endsNow" is out. Completed and cancelled rows are out as well, while a missed one inside
    // its time still counts. The order is by end, 10:15, 11:00, 12:00.
    const QList<TaskBlock> rows{
        row("late", at(9), at(12)),
        row("soon", at(9, 30), at(10, 15), "missed"),
        row("startsNow", at(10), at(11), "active"),
        row("endsNow", at(9), at(10)),
        row("done", at(9), at(11), "completed"),
        row("cancelled", at(9), at(11), "cancelled"),
        row("future", at(10, 1), at(11)),
        tray,
        trashed,
    };
    QStringList ids;
    for (const TaskBlock& b : currentlyActiveBlocks(rows, at(10)))
        ids << b.id;
    EXPECT_EQ(ids, (QStringList{"soon", "startsNow", "late"}));
}

// ---- day briefs ----

TEST(DayBriefs, AnEmptyDay)
{
    const QList<DayBrief> briefs = buildDayBriefs(QList<TaskBlock>{}, at(10));
    ASSERT_EQ(briefs.size(), 2);
    EXPECT_EQ(briefs[0], (DayBrief{BriefSlot::now, "NOW", "Nothing running", "the day is yours", std::nullopt, 0}));
    EXPECT_EQ(briefs[1], (DayBrief{BriefSlot::ahead, "REST OF TODAY", "Nothing scheduled", std::nullopt, std::nullopt, 90}));
}

TEST(DayBriefs, RunningThenLater)
{
    QList<TaskBlock> rows{row("run", at(9, 30), at(10, 25))};
    EXPECT_EQ(lines(buildDayBriefs(rows, at(10)), BriefSlot::now), (QStringList{"NOW|run|25m left|run|100"}));
    EXPECT_EQ(lines(buildDayBriefs(rows, at(10)), BriefSlot::ahead),
              (QStringList{"REST OF TODAY|Nothing scheduled|-|-|90"}));

    rows << row("next", at(11), at(12));
    const QList<DayBrief> briefs = buildDayBriefs(rows, at(10));
    EXPECT_EQ(lines(briefs, BriefSlot::now), (QStringList{"NOW|run|25m left|run|100"}));
    // LEFT TODAY adds the 25 minutes that remain of the running task to the hour of the next one,
    // and counts both as still to do.
    EXPECT_EQ(lines(briefs, BriefSlot::ahead),
              (QStringList{"UP NEXT|next|11:00 · in 1h|next|100", "LEFT TODAY|1h 25m|2 still to do|-|80"}));
    // The now panel's lines come first.
    EXPECT_EQ(briefs.first().slot, BriefSlot::now);
    EXPECT_EQ(briefs.last().slot, BriefSlot::ahead);
}

TEST(DayBriefs, AFullDay)
{
    TaskBlock write = row("l1", at(10, 30), at(11));
    write.title = QStringLiteral("  Write  ");
    TaskBlock gym = row("l2", at(13), at(14));
    gym.title = QStringLiteral("Gym");
    gym.priority = QStringLiteral("anyhow");
    TaskBlock call = row("l3", at(15), at(15, 45));
    call.title = QStringLiteral("Call");
    TaskBlock early = row("t2", dayAt(16, 8), dayAt(16, 8, 30));
    early.title = QStringLiteral("   ");
    TaskBlock tray = row("tray", at(10), at(11));
    tray.unscheduled = true;
    TaskBlock trashed = row("trashed", at(9), at(11));
    trashed.deleted = true;
    // Ten o'clock splits the day: two finished rows and two slipped ones lie before it, four open
    // ones after. Rows from the day before, the cancelled one, the tray and the deleted one are
    // there to be left out.
    const QList<TaskBlock> rows{
        row("d1", at(7), at(8), "completed"),
        row("d2", at(8), at(8, 30), "completed"),
        row("d3", dayAt(14, 9), dayAt(14, 10), "completed"), // yesterday: not counted
        row("o1", at(8, 30), at(9)),
        row("o2", at(9), at(9, 40), "missed"),
        row("o3", dayAt(14, 15), dayAt(14, 16)), // slipped yesterday: not today's
        row("c1", at(11), at(12), "cancelled"),
        write, gym, call,
        row("l4", at(17), at(18)),
        row("t1", dayAt(16, 9), dayAt(16, 10)),
        early,
        row("far", dayAt(17, 9), dayAt(17, 10)),
        tray, trashed,
    };
    const QList<DayBrief> briefs = buildDayBriefs(rows, at(10));
    // The latest slipped task gets a line of its own, and the summary counts both o1 and o2 but
    // not yesterday's o3. Finished work is 60 + 30 minutes. Gym has its own line because it is the
    // first important later task and not the next one up.
    EXPECT_EQ(lines(briefs, BriefSlot::now), (QStringList{
                                                  "OVERDUE|o2|ended 20m ago|o2|90",
                                                  "FREE|Clear for 30m|until 10:30|-|70",
                                                  "BIG ONE TODAY|Gym|13:00 · anyhow — no matter what|l2|65",
                                                  "OVERDUE|2 tasks slipped today|reopen or let them go|-|60",
                                                  "DONE TODAY|2 finished|1h 30m of work|-|40",
                                              }));
    // LEFT TODAY is 30 + 60 + 45 + 60 = 195 minutes. THEN names the two tasks after the next one,
    // yet the finishing time is that of the last task, l4. For tomorrow the 08:00 row leads
    // although it is listed after the 09:00 one, and its blank title falls back.
    EXPECT_EQ(lines(briefs, BriefSlot::ahead), (QStringList{
                                                    "UP NEXT|Write|10:30 · in 30m|l1|100",
                                                    "LEFT TODAY|3h 15m|4 still to do|-|80",
                                                    "THEN|13:00 Gym · 15:00 Call|finishing 18:00|-|70",
                                                    "TOMORROW|Untitled task|starts 08:00 · 2 planned|t2|50",
                                                }));
    EXPECT_EQ(briefs.size(), 9);
}

TEST(DayBriefs, BigOneOnlyWhenNotFirst)
{
    TaskBlock first = row("first", at(11), at(12));
    first.priority = QStringLiteral("high");
    TaskBlock second = row("second", at(12), at(13));
    second.priority = QStringLiteral("high");
    // The first later task is the first important one: no extra line, even
    // though a later one is important too.
    QStringList now = lines(buildDayBriefs(QList<TaskBlock>{first, second}, at(10)), BriefSlot::now);
    EXPECT_FALSE(now.join(QLatin1Char('\n')).contains(QStringLiteral("BIG ONE TODAY")));

    // With the first task demoted, the important one is no longer the one UP NEXT names, so it
    // earns a separate line.
    first.priority = QStringLiteral("low");
    const QList<DayBrief> briefs = buildDayBriefs(QList<TaskBlock>{first, second}, at(10));
    now = lines(briefs, BriefSlot::now);
    EXPECT_TRUE(now.contains(QStringLiteral("BIG ONE TODAY|second|12:00 · high priority|second|65")));
    EXPECT_TRUE(lines(briefs, BriefSlot::ahead).first().startsWith(QStringLiteral("UP NEXT|first|")));
}

TEST(DayBriefs, RunningListsAndFreeTime)
{
    // Two running tasks: the one ending first leads; no FREE line while
    // anything runs.
    const QList<TaskBlock> running{row("long", at(9), at(11)), row("short", at(9, 30), at(10, 30)),
                                   row("later", at(12), at(13))};
    EXPECT_EQ(lines(buildDayBriefs(running, at(10)), BriefSlot::now),
              (QStringList{"NOW|short|30m left|short|100", "NOW|long|1h left|long|100"}));
    // Free time needs more than a minute.
    EXPECT_EQ(lines(buildDayBriefs(QList<TaskBlock>{row("next", at(10, 1), at(11))}, at(10)), BriefSlot::now),
              (QStringList{"NOW|Nothing running|the day is yours|-|0"}));
    EXPECT_EQ(lines(buildDayBriefs(QList<TaskBlock>{row("next", at(10, 1, 1), at(11))}, at(10)), BriefSlot::now),
              (QStringList{"FREE|Clear for 1m|until 10:01|-|70"}));
}

TEST(DayBriefs, DoneOnlyAndOvernightTasks)
{
    // The night task counts with its full two hours, not only the hour after midnight, which with
    // the morning hour makes 3h. A task that is still running does not stop the ahead panel from
    // saying that all is done.
    const QList<TaskBlock> rows{
        row("night", dayAt(14, 23), at(1), "completed"), // overlaps today
        row("morning", at(6), at(7), "completed"),
        row("carry", dayAt(14, 22), at(11)),             // started yesterday, still running
    };
    const QList<DayBrief> briefs = buildDayBriefs(rows, at(10));
    EXPECT_EQ(lines(briefs, BriefSlot::now),
              (QStringList{"NOW|carry|1h left|carry|100", "DONE TODAY|2 finished|3h of work|-|40"}));
    EXPECT_EQ(lines(briefs, BriefSlot::ahead), (QStringList{"REST OF TODAY|All done|2 finished today|-|90"}));
}

TEST(DayBriefs, CalendarDaysAcrossTheAutumnChange)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    // 2024-10-27 has 25 hours: 23:30 is still today, 00:30 is tomorrow.
    const DateTime now = DateTime::local(2024, 10, 27, 20, 0);
    // Adding 24 hours to midnight would end the day at 23:00 and push "tonight" into tomorrow. The
    // row for the 29th shows that tomorrow has an end too, and with one task planned no count is
    // appended.
    const QList<TaskBlock> rows{
        row("tonight", DateTime::local(2024, 10, 27, 23, 30), DateTime::local(2024, 10, 27, 23, 45)),
        row("tomorrow", DateTime::local(2024, 10, 28, 0, 30), DateTime::local(2024, 10, 28, 1, 0)),
        row("dayAfter", DateTime::local(2024, 10, 29, 0, 30), DateTime::local(2024, 10, 29, 1, 0)),
    };
    EXPECT_EQ(lines(buildDayBriefs(rows, now), BriefSlot::ahead),
              (QStringList{"UP NEXT|tonight|23:30 · in 3h 30m|tonight|100", "LEFT TODAY|15m|1 still to do|-|80",
                           "TOMORROW|tomorrow|starts 00:30|tomorrow|50"}));
}

// ---- milestones ----

TEST(Milestones, ThinnedByTime)
{
    struct Case {
        const char* name;
        Duration length;
        QStringList expected;
    };
    // Marks fall at the start, a quarter, half, three quarters and, in tasks over fifteen minutes,
    // fifteen before the end; when two lie less than three minutes apart, the later one stays. In
    // ten minutes the marks are 2m 30s apart, so each pushes out the one before and only 10:07:30
    // is left. The three-quarter mark is also dropped when fifteen minutes left comes at or before
    // it, as for sixteen and twenty minutes; in two hours it comes first, at 11:30, and stays.
    const Case cases[] = {
        // The 75 % mark coincides with fifteen minutes left and is left out.
        {"hour", Duration::fromHours(1),
         {"10:00:00 Started", "10:15:00 15m in", "10:30:00 Halfway there", "10:45:00 15 minutes left — let's go"}},
        {"ten minutes", Duration::fromMinutes(10), {"10:07:30 2m left"}},
        // Exactly 15 minutes: the 75 % mark, no fifteen-minutes-left.
        {"fifteen", Duration::fromMinutes(15),
         {"10:00:00 Started", "10:03:45 3m in", "10:07:30 Halfway there", "10:11:15 3m left"}},
        // Fifteen minutes left at 10:01 pushes out "Started"; 10:04 is
        // exactly three minutes on and stays.
        {"sixteen", Duration::fromMinutes(16),
         {"10:01:00 15 minutes left — let's go", "10:04:00 4m in", "10:08:00 Halfway there"}},
        // Equal times keep their order, so the later-listed one wins.
        {"twenty", Duration::fromMinutes(20),
         {"10:00:00 Started", "10:05:00 15 minutes left — let's go", "10:10:00 Halfway there"}},
        {"two hours", Duration::fromHours(2),
         {"10:00:00 Started", "10:30:00 30m in", "11:00:00 Halfway there", "11:30:00 30m left",
          "11:45:00 15 minutes left — let's go"}},
        {"one minute", Duration::fromMinutes(1), {"10:00:45 15s left"}},
        {"empty", Duration::zero(), {}},
        {"negative", -Duration::fromMinutes(30), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(milestones(milestonesFor(at(10), at(10) + c.length)), c.expected) << c.name;
}

TEST(Milestones, TenMinuteTaskGivesExactlyOne)
{
    // Compares the value itself, not its printed form: the mark has 2m 30s to go and the text cuts
    // that to 2m.
    EXPECT_EQ(milestonesFor(at(10), at(10, 10)),
              (QList<PlayheadMilestone>{{at(10, 7, 30), QStringLiteral("2m left")}}));
}
