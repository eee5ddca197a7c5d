/*
 * Checks how streaks, weekly targets, look-back lists and habit stacks are worked out from stored
 * task rows. The two streak rules are first fed plain lists, then the same patterns are stored and
 * read back through the repository, where the grace switch picks the rule. Helpers place rows by
 * their distance in days from the fixture's Monday, and the expected numbers follow from that
 * distance, the state and the family or group id. Stacks use the same group id as group streaks,
 * so deleting a stack has to clear it from the rows.
 */
#include "repository_fixture.h"

#include "data/sync_entity.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_recurrence.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;

namespace {

// The using-declarations republish the two rules under this struct's public names, so the tests
// can call them on plain lists without storing anything.
struct Access : test::TestRepository {
    using TaskRepository::_streakFromInstances;
    using TaskRepository::_streakWithGrace;
};

class StreaksTest : public RepoTest {
protected:
    // A row of `family` on the day `daysAgo` before today (Monday 10 March), at `hour`.
    data::TaskBlock day(const QString& id, int daysAgo, const QString& state, const QString& family = "fam",
                        int hour = 9)
    {
        // A negative daysAgo gives a day in the future: -1 is tomorrow. The row lasts half an
        // hour.
        auto b = block(id, at(hour).addDays(-daysAgo), at(hour).addDays(-daysAgo) + Duration::fromMinutes(30));
        b.recurrenceId = family;
        b.state = state;
        return b;
    }
    // States oldest first, the last one `lastDaysAgo` days before today.
    QList<data::TaskBlock> run(const QStringList& states, int lastDaysAgo = 1)
    {
        // With three states and lastDaysAgo 1, the rows fall 3, 2 and 1 days ago. Ids start again
        // at r0 on each call, so two runs stored in one test would share ids.
        QList<data::TaskBlock> out;
        for (qsizetype i = 0; i < states.size(); ++i)
            out.append(day(QStringLiteral("r%1").arg(i), lastDaysAgo + int(states.size() - 1 - i), states[i]));
        return out;
    }
    void putAll(const QList<data::TaskBlock>& rows)
    {
        for (const auto& b : rows)
            put(b);
    }
};

QStringList repeat(const QString& state, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << state;
    return out;
}

// ---- the two rules ----

TEST_F(StreaksTest, PlainRuleCountsCompletionsBackFromToday)
{
    // It is 8:00 while the rows start at 9:00. Today's completed row still counts below, so the
    // rule goes by the day and not by the time.
    const DateTime now = at(8);
    auto five = run(repeat("completed", 5));
    auto today = day("today", 0, "upcoming");
    auto tomorrow = day("tomorrow", -1, "completed");
    // Today's open row neither adds nor breaks, and tomorrow's completed row is left out, which
    // leaves the five earlier days.
    EXPECT_EQ(Access::_streakFromInstances(five + QList{today, tomorrow}, now), 5);

    today.state = QStringLiteral("completed");
    EXPECT_EQ(Access::_streakFromInstances(five + QList{today}, now), 6);

    // Two completed rows on one day count twice.
    auto again = day("again", 0, "completed", "fam", 11);
    EXPECT_EQ(Access::_streakFromInstances(five + QList{today, again}, now), 7);

    for (const QString breaker : {"missed", "cancelled", "partial"}) {
        SCOPED_TRACE(breaker.toStdString());
        auto broken = five;
        // Yesterday's row becomes the breaker, so the count stops after today's completion and
        // does not reach the four completed rows before it.
        broken.last().state = breaker;
        EXPECT_EQ(Access::_streakFromInstances(broken + QList{today}, now), 1);
    }
    // An open row of an earlier day breaks too; one of today does not.
    auto stale = five;
    stale.last().state = QStringLiteral("active");
    EXPECT_EQ(Access::_streakFromInstances(stale, now), 0);
    EXPECT_EQ(Access::_streakFromInstances({}, now), 0);
}

TEST_F(StreaksTest, GraceRuleForgivesOneBreakPerSevenCompletions)
{
    const DateTime now = at(8);
    // Seven completions earn a grace, the miss uses it up, and two more follow. The forgiven miss
    // adds nothing itself, so the result is 7 + 2 = 9, while the plain rule sees just the 2 after
    // the miss.
    const auto earned = run(repeat("completed", 7) + QStringList{"missed"} + repeat("completed", 2));
    EXPECT_EQ(Access::_streakWithGrace(earned, now), 9);
    EXPECT_EQ(Access::_streakFromInstances(earned, now), 2);

    // Six completions are one short of a grace, so the miss resets the count and the last two
    // remain.
    const auto notEarned = run(repeat("completed", 6) + QStringList{"missed"} + repeat("completed", 2));
    EXPECT_EQ(Access::_streakWithGrace(notEarned, now), 2);

    // A grace is spent once; the second break falls back to zero.
    const auto twice = run(repeat("completed", 7) + QStringList{"missed", "completed", "missed", "completed"});
    // Seven completions pay for the first miss and the count goes on to 8. The second miss finds
    // no grace left and resets it, and the last completion makes 1.
    EXPECT_EQ(Access::_streakWithGrace(twice, now), 1);

    // Rows after today end the walk; today's open row changes nothing.
    auto pending = run(repeat("completed", 3));
    pending.append(day("today", 0, "upcoming"));
    pending.append(day("later", -2, "completed"));
    EXPECT_EQ(Access::_streakWithGrace(pending, now), 3);
    EXPECT_EQ(Access::_streakWithGrace({}, now), 0);
}

TEST_F(StreaksTest, StoredStreaksFollowTheGraceSwitch)
{
    // The same pattern as in the grace test, so the stored result must be 2 under the plain rule
    // and 9 with grace.
    putAll(run(repeat("completed", 7) + QStringList{"missed"} + repeat("completed", 2)));
    auto trashed = day("trashed", 0, "missed");
    // A row in the trash must not be read as today's miss.
    trashed.deleted = true;
    put(trashed);
    auto grouped = day("g", 1, "completed", "other");
    // This row belongs to family "other" and to the group, and the group streak finds it by the
    // group id.
    grouped.streakGroupId = QStringLiteral("grp");
    put(grouped);

    EXPECT_EQ(wait(repo->computeStreak("fam")), 2);
    EXPECT_EQ(wait(repo->computeStreakForGroup("grp")), 1);
    EXPECT_EQ(wait(repo->computeStreak("nobody")), 0);

    wait(repo->setStreakGraceEnabled(true));
    // The switch is kept in the stored app stats, so later computations read it from there.
    // Turning it on or off leaves no undo step, as the count at the end shows.
    EXPECT_TRUE(wait(db->getAppStats())->streakGraceEnabled);
    EXPECT_EQ(wait(repo->computeStreak("fam")), 9);
    wait(repo->setStreakGraceEnabled(false));
    EXPECT_EQ(wait(repo->computeStreak("fam")), 2);
    EXPECT_EQ(undo->undoCount(), 0);
}

// ---- best and combined ----

TEST_F(StreaksTest, BestStreakTakesTheFirstLongestOverPersonalFamiliesThenGroups)
{
    // With no rows there is no best streak at all, which is different from a streak of 0.
    EXPECT_EQ(wait(repo->bestStreak()), std::nullopt);
    // Lays `length` completed days ending yesterday. The title equals the family name, so the
    // title in the result tells which family won.
    const auto family = [&](const QString& name, int length, int firstHour) {
        for (int i = 0; i < length; ++i) {
            auto b = day(name + QString::number(i), i + 1, "completed", name, firstHour);
            b.title = name;
            put(b);
        }
    };
    family("A", 4, 10);
    family("B", 4, 9);
    // B's rows start earlier each day, so B is met first.
    EXPECT_EQ(wait(repo->bestStreak()), (TaskRepository::BestStreak{4, "B"}));
    // The combined figure is the sum of the current streaks, 4 + 4.
    EXPECT_EQ(wait(repo->combinedTaskStreak()), 8);

    // A group with a longer streak comes after the families and wins.
    for (int i = 0; i < 5; ++i) {
        auto b = block(QStringLiteral("g%1").arg(i), at(12).addDays(-i - 1), at(13).addDays(-i - 1));
        b.title = QStringLiteral("Group %1").arg(i);
        b.streakGroupId = QStringLiteral("grp");
        b.state = QStringLiteral("completed");
        put(b);
    }
    // Row 4 lies furthest back, five days ago, so the group is named after its earliest row.
    EXPECT_EQ(wait(repo->bestStreak()), (TaskRepository::BestStreak{5, "Group 4"}));
    // The group joins the sum: 4 + 4 + 5.
    EXPECT_EQ(wait(repo->combinedTaskStreak()), 13);

    // A family only on a shared space's lane is not the user's own.
    lane("shared", 1, QStringLiteral("space"));
    for (int i = 0; i < 9; ++i) {
        auto b = day(QStringLiteral("s%1").arg(i), i + 1, "completed", "S", 15);
        // Nine completions in a row would beat the group's 5 if the shared lane were counted.
        b.trackId = QStringLiteral("shared");
        put(b);
    }
    EXPECT_EQ(wait(repo->bestStreak())->streak, 5);
    // A row in both a family and a group counts in both sums.
    auto both = day("both", 0, "completed", "A", 7);
    both.streakGroupId = QStringLiteral("grp");
    put(both);
    // A has 4 + 1, B has 4 and the group has 5 + 1, which makes 15.
    EXPECT_EQ(wait(repo->combinedTaskStreak()), 4 + 1 + 4 + 5 + 1);
}

// ---- weekly targets ----

TEST_F(StreaksTest, WeeklyStreakCountsWeeksThatMetTheTarget)
{
    // This week (from Monday 10 March) 1, the two weeks before 3 and 4, then 2.
    const QList<QPair<int, int>> weeks = {{0, 1}, {1, 3}, {2, 4}, {3, 2}};
    // Runs on across the weeks, so the ids stay unique and w0 is the row of today.
    int n = 0;
    for (const auto& [weeksAgo, count] : weeks) {
        for (int i = 0; i < count; ++i) {
            // Counts forward from the Monday of that week: for one week ago the three rows fall 7,
            // 6 and 5 days back, Monday to Wednesday, and do not spill into another week.
            auto b = day(QStringLiteral("w%1").arg(n++), weeksAgo * 7 - i, "completed");
            b.weeklyTarget = 3;
            put(b);
        }
    }
    // Thursday of this week, in the same family but without a target of its own.
    put(day("open", -3, "upcoming"));
    // This week has 1 of 3 but is still running, so it neither counts nor breaks. The weeks with 3
    // and 4 count, and the one with 2 ends the streak.
    EXPECT_EQ(wait(repo->weeklyStreak("w0")), 2);
    EXPECT_EQ(wait(repo->weeklyProgress("w0")), (TaskRepository::WeeklyProgress{1, 3}));
    // Wednesday 5 March lies in the week before, which holds three completions.
    EXPECT_EQ(wait(repo->weeklyProgress("w0", at(12, 0, 5))), (TaskRepository::WeeklyProgress{3, 3}));

    // No target, or no task: nothing.
    EXPECT_EQ(wait(repo->weeklyStreak("open")), 0);
    // The family's other rows have a target, yet this one gives nothing: the target is read from
    // the task asked about.
    EXPECT_EQ(wait(repo->weeklyProgress("open")), std::nullopt);
    EXPECT_EQ(wait(repo->weeklyStreak("missing")), 0);
    EXPECT_EQ(wait(repo->weeklyProgress("missing")), std::nullopt);

    // A task outside any family counts alone.
    auto single = block("single", at(7), at(7, 30));
    single.weeklyTarget = 1;
    single.state = QStringLiteral("completed");
    put(single);
    // The current week counts as soon as it meets its target, here 1 of 1.
    EXPECT_EQ(wait(repo->weeklyStreak("single")), 1);
    EXPECT_EQ(wait(repo->weeklyProgress("single")), (TaskRepository::WeeklyProgress{1, 1}));
}

TEST_F(StreaksTest, WeeklyTargetIsSetOnEveryMemberAndZeroClearsIt)
{
    const auto a = day("a", 3, "completed");
    const auto b = day("b", 0, "upcoming");
    put(a);
    put(b);
    auto other = day("x", 0, "upcoming", "elsewhere");
    put(other);

    // Set through b and expected on a as well, since both share a family. The row of another
    // family must stay equal in every field.
    wait(repo->setWeeklyTarget("b", 4));
    EXPECT_EQ(row("a")->weeklyTarget, 4);
    EXPECT_EQ(row("b")->weeklyTarget, 4);
    EXPECT_EQ(row("a")->updatedAt, at(8));
    EXPECT_EQ(row("x"), other);
    // a was completed three days ago, on Friday of last week, so this week stands at 0 of 4.
    EXPECT_EQ(wait(repo->weeklyProgress("a")), (TaskRepository::WeeklyProgress{0, 4}));

    // Clearing works through the other member too and stores an empty target, not the number 0.
    wait(repo->setWeeklyTarget("a", 0));
    EXPECT_EQ(row("a")->weeklyTarget, std::nullopt);
    EXPECT_EQ(row("b")->weeklyTarget, std::nullopt);

    put("solo", at(9), at(10));
    // A task without a family gets the target alone. The unknown id after it is ignored without an
    // error, and none of these calls can be undone.
    wait(repo->setWeeklyTarget("solo", 2));
    EXPECT_EQ(row("solo")->weeklyTarget, 2);
    wait(repo->setWeeklyTarget("missing", 2));
    EXPECT_EQ(undo->undoCount(), 0);
}

// ---- on this day ----

TEST_F(StreaksTest, OnThisDayListsEarlierYearsAndWholeWeeksBack)
{
    // Today becomes Saturday 15 March 2025, so whole weeks back fall on 8 March, 1 March, 15
    // February and 8 February.
    clock.fixed().set(DateTime::local(2025, 3, 15, 10, 0));
    const auto done = [&](const QString& id, const DateTime& start, const QString& state = "completed") {
        auto b = block(id, start, start + Duration::fromHours(1));
        b.state = state;
        put(b);
        return b;
    };
    done("lastYear", DateTime::local(2024, 3, 15, 20));
    // Half past midnight on the 15th and on the 16th pins the edge of the day: the first matches,
    // the second does not.
    done("sixYearsAgo", DateTime::local(2019, 3, 15, 0, 30));
    done("sixYearsAgoTheDayAfter", DateTime::local(2019, 3, 16, 0, 30));
    done("twoWeeks", DateTime::local(2025, 3, 1, 8));
    done("fourWeeks", DateTime::local(2025, 2, 15, 23));
    // 35 days back is a whole number of weeks but lies beyond the reach of the list, while 28 days
    // back is still in it.
    done("fiveWeeks", DateTime::local(2025, 2, 8, 9));
    done("yesterday", DateTime::local(2025, 3, 14, 9));
    done("today", DateTime::local(2025, 3, 15, 7));
    done("nextYear", DateTime::local(2026, 3, 15, 9));
    // One week back has two candidates and both must drop out: this one was missed, and the tray
    // row is completed but unscheduled.
    done("open", DateTime::local(2025, 3, 8, 9), "missed");
    auto tray = done("tray", DateTime::local(2025, 3, 8, 9));
    tray.unscheduled = true;
    put(tray);

    QStringList ids;
    for (const auto& b : wait(repo->onThisDay()))
        ids << b.id;
    // Latest first, whether a row matched by week or by year.
    EXPECT_EQ(ids, (QStringList{"twoWeeks", "fourWeeks", "lastYear", "sixYearsAgo"}));
}

// ---- habit stacks ----

TEST_F(StreaksTest, StacksGroupTasksAndDeletingOneFreesThem)
{
    put("a", at(11), at(12));
    auto b = block("b", at(9), at(10));
    b.state = QStringLiteral("completed");
    put(b);

    // The unknown id is skipped. The two rows that exist are added one at a time, which gives two
    // undo steps.
    const auto stack = wait(repo->createStack(QStringLiteral("Morning"), {"a", "missing", "b"}));
    EXPECT_EQ(stack.name, QStringLiteral("Morning"));
    EXPECT_EQ(stack.createdAt, at(8));
    EXPECT_EQ(wait(db->getAllStacks()), QList{stack});
    EXPECT_EQ(row("a")->streakGroupId, stack.id);
    EXPECT_EQ(row("b")->streakGroupId, stack.id);
    EXPECT_EQ(undo->undoCount(), 2);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Add to stack"));

    QStringList ids;
    for (const auto& r : wait(repo->blocksInStack(stack.id)))
        ids << r.id;
    // Ordered by start time, b at 9:00 before a at 11:00, and not by the order in which they were
    // passed.
    EXPECT_EQ(ids, (QStringList{"b", "a"}));
    EXPECT_EQ(wait(repo->stackSummaries()), (QList{TaskRepository::StackSummary{2, stack, 1}}));

    EXPECT_EQ(wait(repo->addToStack(stack.id, "missing")), std::nullopt);
    const auto removed = wait(repo->removeFromStack("a"));
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->streakGroupId, std::nullopt);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Remove from stack"));
    wait(undo->undo());
    EXPECT_EQ(row("a")->streakGroupId, stack.id);

    // Taken after the undo, so it is the right base for showing that deleting a stack adds no
    // step.
    const auto steps = undo->undoCount();
    const auto beforeDelete = *row("b");
    wait(repo->deleteStack(stack.id));
    EXPECT_EQ(row("a")->streakGroupId, std::nullopt);
    // The expected row is the old one with just the group id taken out, so a change to another
    // field would fail the comparison.
    auto freed = beforeDelete;
    freed.streakGroupId = std::nullopt;
    EXPECT_EQ(row("b"), freed); // updated time unchanged
    EXPECT_TRUE(wait(db->getAllStacks()).isEmpty());
    EXPECT_TRUE(wait(repo->stackSummaries()).isEmpty());
    EXPECT_EQ(undo->undoCount(), steps);
    // Deletion has to leave a record for sync under the stack's id and table name. The loop looks
    // through all tombstones, so others may be present without harm.
    bool tombstone = false;
    for (const auto& t : wait(db->getTombstones()))
        tombstone = tombstone || (t.rowId == stack.id && t.entity == SyncEntityX::tableName(SyncEntity::habitStacks));
    EXPECT_TRUE(tombstone);
}

} // namespace
