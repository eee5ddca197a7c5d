/*
 * Checks how a repeating task is expanded into stored instances and how its family is replaced,
 * ended and read. Setting a repeat, by interval, weekdays or a monthly rule, removes the family's
 * upcoming members and writes new ones after the task, each on a free lane or, failing that, in
 * the tray. The task itself stays and shares its recurrenceId with them; that id survives a change
 * of rule, while the interval and the rule exclude each other. Only stopping a whole family is an
 * undo step. The clock stands at 08:00 on 10 March, a Monday, which the expected dates and
 * updatedAt values rely on.
 */
#include "repository_fixture.h"

#include "models/tasks/task_block_x.h"
#include "models/time/recurrence.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_recurrence.h"

#include <algorithm>
#include <limits>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using models::HistoryEventType;
using models::RelativeRule;
using models::WeekdaySetRule;

namespace {

class RepeatTest : public RepoTest {
protected:
    // Every row of the family other than the task itself, by start.
    QList<data::TaskBlock> instancesOf(const QString& id)
    {
        // The family is matched by id, so members already completed or missed are in the list too,
        // not only those just written.
        QList<data::TaskBlock> out;
        for (const auto& b : wait(repo->recurrenceFamily(id)))
            if (b.id != id)
                out.append(b);
        return out;
    }

    data::TaskBlock member(const QString& id, const DateTime& start, const QString& family, const QString& state)
    {
        auto b = block(id, start, start + Duration::fromHours(1));
        b.recurrenceId = family;
        // The interval is 7 whatever the distance between the starts, and the row is stored
        // directly without looking for a free lane.
        b.recurrenceIntervalDays = 7;
        b.state = state;
        put(b);
        return b;
    }
};

// No two scheduled rows overlap on one lane.
void expectNoOverlaps(const QList<data::TaskBlock>& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype j = i + 1; j < rows.size(); ++j) {
            const auto& a = rows[i];
            const auto& b = rows[j];
            // Tray rows hold no time, and rows on different lanes cannot collide.
            if (a.unscheduled || b.unscheduled || a.trackId != b.trackId)
                continue;
            // Strict comparisons let one block start just as the other ends.
            EXPECT_FALSE(a.start < b.end && b.start < a.end) << a.id.toStdString() << " / " << b.id.toStdString();
        }
}

TEST_F(RepeatTest, EveryNDaysWritesUpToNinetyDaysOfInstances)
{
    const auto source = put("t", at(9), at(10));
    struct Case {
        int days;
        int count;
    };
    // About ninety days, with at least four instances. 90 / 7 is 12.9 and gives 13, the last on
    // day 91. 90 / 30 would be 3 but gives 4, the last on day 120.
    for (const Case c : {Case{1, 90}, Case{2, 45}, Case{7, 13}, Case{23, 4}, Case{30, 4}}) {
        SCOPED_TRACE(c.days);
        wait(repo->setRepeatEvery("t", c.days));
        const auto task = *row("t");
        ASSERT_TRUE(task.recurrenceId);
        EXPECT_EQ(task.recurrenceIntervalDays, c.days);
        EXPECT_EQ(task.recurrenceRule, std::nullopt);
        EXPECT_EQ(task.updatedAt, at(8));
        const auto instances = instancesOf("t");
        ASSERT_EQ(instances.size(), c.count);
        // The task is itself the first occurrence, so the instances begin one interval later.
        EXPECT_EQ(instances.front().start, at(9).addDays(c.days));
        EXPECT_EQ(instances.back().start, at(9).addDays(c.days * c.count));
        EXPECT_EQ(instances.back().end, at(10).addDays(c.days * c.count));
        for (const auto& i : instances) {
            EXPECT_EQ(i.recurrenceId, task.recurrenceId);
            EXPECT_EQ(i.trackId, QStringLiteral("default"));
            EXPECT_FALSE(i.unscheduled);
        }
        // Ending the repeat removes the instances and clears the task.
        wait(repo->setRepeatEvery("t", 0));
        // Only the task is left. The next case then starts clean, without members of the previous
        // interval.
        ASSERT_EQ(rows().size(), 1);
        const auto ended = *row("t");
        EXPECT_EQ(ended.recurrenceId, std::nullopt);
        EXPECT_EQ(ended.recurrenceIntervalDays, std::nullopt);
    }
    // None of the five repeats set and ended above has left an undo step.
    EXPECT_EQ(undo->undoCount(), 0);

    // Ending a repeat that never was writes nothing.
    put(source);
    wait(repo->setRepeatEvery("t", 0));
    wait(repo->setRepeatEvery("t", -3));
    // The row was put back as first stored, so even a touched updatedAt would break the equality.
    // Zero and negative intervals both mean no repeat.
    EXPECT_EQ(row("t"), source);
    wait(repo->setRepeatEvery("missing", 3));
    // An unknown task is ignored without an error and no row is made.
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(RepeatTest, EveryNDaysInstancesCopyTheTaskWithAFreshChecklist)
{
    // Nearly every field gets a value that differs from a new block's, so each expectation below
    // shows whether the field is copied or reset.
    auto source = block("t", at(9), at(10));
    source.title = QStringLiteral("Run");
    source.description = QStringLiteral("5 km");
    source.colorValue = 0xFF112233;
    source.icon = QStringLiteral("shoe");
    source.priority = QStringLiteral("high");
    source.highFocus = true;
    source.tagsJson = QStringLiteral("[\"habit\"]");
    source.propertiesJson = QStringLiteral("[{\"name\":\"pace\",\"value\":\"5\"}]");
    source.commentsJson = QStringLiteral("[]");
    source.excludeFromLearning = true;
    source.checklistJson = models::encodeChecklist({models::ChecklistItem{"c1", "Shoes", true, {}, {}, {}},
                                                    models::ChecklistItem{"c2", "Water", false, {}, {}, {}}});
    source.canvasStrokesJson = QStringLiteral("{\"s\":[]}");
    source.additionalPagesJson = QStringLiteral("[{\"t\":\"Route\"}]");
    source.pageBlocksJson = QStringLiteral("[]");
    source.weeklyTarget = 3;
    source.streakGroupId = QStringLiteral("g");
    source.groupId = QStringLiteral("grp");
    source.voiceNotePath = QStringLiteral("/v.m4a");
    source.rating = 4;
    source.attachmentsJson = QStringLiteral("[\"/a.png\"]");
    source.state = QStringLiteral("completed");
    source.completionRatio = 1;
    put(source);

    wait(repo->setRepeatEvery("t", 7));
    const auto instances = instancesOf("t");
    ASSERT_EQ(instances.size(), 13);
    const auto& i = instances.front();
    EXPECT_NE(i.id, source.id);
    // An instance is its own root and does not point back to the task it came from.
    EXPECT_EQ(i.rootTaskId, i.id);
    EXPECT_EQ(i.title, source.title);
    EXPECT_EQ(i.description, source.description);
    EXPECT_EQ(i.colorValue, source.colorValue);
    EXPECT_EQ(i.icon, source.icon);
    EXPECT_EQ(i.priority, source.priority);
    EXPECT_TRUE(i.highFocus);
    EXPECT_TRUE(i.excludeFromLearning);
    EXPECT_EQ(i.tagsJson, source.tagsJson);
    EXPECT_EQ(i.propertiesJson, source.propertiesJson);
    const auto checklist = models::TaskBlockX::checklist(i);
    ASSERT_EQ(checklist.size(), 2);
    EXPECT_EQ(checklist[0].id, QStringLiteral("c1"));
    // The items keep their ids and text, but the tick on "c1" is taken off.
    EXPECT_FALSE(checklist[0].done);
    EXPECT_EQ(i.canvasStrokesJson, source.canvasStrokesJson);
    EXPECT_EQ(i.additionalPagesJson, source.additionalPagesJson);
    EXPECT_EQ(i.pageBlocksJson, source.pageBlocksJson);
    // One hour in seconds, taken from the block's planned length.
    EXPECT_EQ(i.originalPlannedSeconds, 3600);
    EXPECT_EQ(i.completedSegmentsJson, QStringLiteral("[]"));
    EXPECT_EQ(i.attachmentsJson, QStringLiteral("[]"));
    EXPECT_EQ(i.state, QStringLiteral("upcoming"));
    EXPECT_EQ(i.completionRatio, 0);
    EXPECT_EQ(i.recurrenceIntervalDays, 7);
    EXPECT_EQ(i.recurrenceRule, std::nullopt);
    // From here to the rating, these belong to the task alone and are not passed on. A weekday set
    // treats the weekly target and streak group differently.
    EXPECT_EQ(i.weeklyTarget, std::nullopt);
    EXPECT_EQ(i.streakGroupId, std::nullopt);
    EXPECT_EQ(i.groupId, std::nullopt);
    EXPECT_EQ(i.voiceNotePath, std::nullopt);
    EXPECT_EQ(i.rating, std::nullopt);
    EXPECT_EQ(i.createdAt, at(8));
    EXPECT_EQ(i.updatedAt, at(8));
    const auto history = models::TaskBlockX::history(i);
    // The history starts over with one entry instead of the task's own.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].type, HistoryEventType::created);
    EXPECT_EQ(history[0].detail, QStringLiteral("Repeats from \"Run\""));
    // The task keeps its own fields.
    const auto task = *row("t");
    EXPECT_EQ(task.checklistJson, source.checklistJson);
    EXPECT_EQ(task.state, QStringLiteral("completed"));
}

TEST_F(RepeatTest, SettingAgainReplacesOnlyTheUpcomingMembers)
{
    put("t", at(9), at(10));
    wait(repo->setRepeatEvery("t", 7));
    const QString family = *row("t")->recurrenceId;
    auto instances = instancesOf("t");
    // These two now carry a result, so replacing the repeat must leave them exactly as they are.
    auto done = instances[0];
    done.state = QStringLiteral("completed");
    put(done);
    auto missed = instances[1];
    missed.state = QStringLiteral("missed");
    put(missed);
    // An upcoming member in the past goes too: the state decides, not the date.
    const auto stale = member("stale", at(9, 0, 3), family, "upcoming");

    wait(repo->setRepeatEvery("t", 3));
    const auto task = *row("t");
    EXPECT_EQ(task.recurrenceId, family);
    EXPECT_EQ(task.recurrenceIntervalDays, 3);
    EXPECT_EQ(row(done.id), done);
    EXPECT_EQ(row(missed.id), missed);
    EXPECT_EQ(row("stale"), std::nullopt);
    instances = instancesOf("t");
    // The two kept members plus the thirty new ones, 90 / 3.
    ASSERT_EQ(instances.size(), 32);
    int fresh = 0;
    // The kept members still have the old interval of 7, which tells them apart from the new ones.
    for (const auto& i : instances)
        fresh += i.recurrenceIntervalDays == 3 ? 1 : 0;
    EXPECT_EQ(fresh, 30);
    expectNoOverlaps(rows());
}

TEST_F(RepeatTest, InstancesFindFreeLanesAgainstEachOtherAndTheTimeline)
{
    lane("B", 1);
    // 25 hours long: each day's instance overlaps the one before.
    put("t", at(9), at(10, 0, 11));
    wait(repo->setRepeatEvery("t", 1));
    const auto instances = instancesOf("t");
    ASSERT_EQ(instances.size(), 90);
    // The task holds the default lane until 10:00 the next day, so the first instance goes to B,
    // the next back to the default lane, and so on. Each instance has to be checked against those
    // placed just before it, not only against stored rows.
    EXPECT_EQ(instances[0].trackId, QStringLiteral("B"));
    EXPECT_EQ(instances[1].trackId, QStringLiteral("default"));
    EXPECT_EQ(instances[2].trackId, QStringLiteral("B"));
    expectNoOverlaps(rows());

    // Lane B taken on one day, both lanes on another.
    wait(repo->setRepeatEvery("t", 0));
    // Stored again under the same id, now one hour long.
    put("t", at(9), at(10));
    put("b12", at(9, 30, 12), at(10, 30, 12));
    put("b13", at(9, 30, 13), at(10, 30, 13));
    // Two short touching blocks cover 9:00 to 9:45 on B, and "b13" covers the rest on the default
    // lane, so the 13th has no free lane.
    put("b13B", at(9, 0, 13), at(9, 30, 13), "B");
    put("c13B", at(9, 30, 13), at(9, 45, 13), "B");
    wait(repo->setRepeatEvery("t", 1));
    const auto placed = instancesOf("t");
    EXPECT_EQ(placed[0].trackId, QStringLiteral("default"));
    // placed[0] is the 11th, so this is the 12th, where "b12" pushes the instance to B.
    EXPECT_EQ(placed[1].trackId, QStringLiteral("B"));
    EXPECT_FALSE(placed[1].unscheduled);
    EXPECT_EQ(placed[2].trackId, QStringLiteral("default"));
    // With no lane free the instance is still written, but as a tray block on the task's own lane.
    // The following day is placed normally again.
    EXPECT_TRUE(placed[2].unscheduled);
    EXPECT_FALSE(placed[3].unscheduled);
    expectNoOverlaps(rows());

    // A long block that starts hours before a day's instance holds its lane.
    wait(repo->setRepeatEvery("t", 0));
    // Starts six hours before the instance it blocks, so a search only for blocks starting near
    // 9:00 would miss it.
    put("long20", at(3, 0, 20), at(11, 0, 20));
    wait(repo->setRepeatEvery("t", 1));
    const auto beside = instancesOf("t");
    // Index 9 is the tenth day after the 10th.
    ASSERT_EQ(beside[9].start, at(9, 0, 20));
    EXPECT_EQ(beside[9].trackId, QStringLiteral("B"));
    EXPECT_FALSE(beside[9].unscheduled);
    EXPECT_EQ(beside[8].trackId, QStringLiteral("default"));
    expectNoOverlaps(rows());
}

TEST_F(RepeatTest, ClockTimesHoldAcrossADaylightSavingChange)
{
    test::ScopedTimeZone berlin("Europe/Berlin");
    put("t", DateTime::local(2025, 3, 28, 9), DateTime::local(2025, 3, 28, 10));
    wait(repo->setRepeatEvery("t", 1));
    const auto instances = instancesOf("t");
    ASSERT_EQ(instances.size(), 90);
    // The second instance falls on the day the clocks go forward. Adding 24 hours each time would
    // move it to 10:00, so days have to be added on the calendar.
    EXPECT_EQ(instances[1].start, DateTime::local(2025, 3, 30, 9));
    EXPECT_EQ(instances[2].end, DateTime::local(2025, 3, 31, 10));
}

TEST_F(RepeatTest, WeekdaySetWritesFourWeeksWithTheRuleAndItsLabel)
{
    auto source = put("t", at(9), at(10));
    source.checklistJson = models::encodeChecklist({models::ChecklistItem{"c1", "Stretch", true, {}, {}, {}}});
    source.weeklyTarget = 3;
    source.streakGroupId = QStringLiteral("g");
    source.canvasStrokesJson = QStringLiteral("{\"s\":[]}");
    source.pageBlocksJson = QStringLiteral("[]");
    // Stores the row a second time with the extra fields. The variable then holds what the
    // comparisons below expect.
    put(source);

    // Weekdays count from Monday as 1, so this is Monday, Wednesday and Friday.
    wait(repo->setWeekdaySetRecurrence("t", WeekdaySetRule::of({1, 3, 5})));
    const auto task = *row("t");
    ASSERT_TRUE(task.recurrenceId);
    EXPECT_EQ(task.recurrenceRule, QStringLiteral("weekdays:mon,wed,fri"));
    EXPECT_EQ(task.recurrenceIntervalDays, std::nullopt);
    const auto instances = instancesOf("t");
    // Four weeks of three days. The task's own Monday is not repeated, so the first is Wednesday
    // the 12th and the last falls on a Monday.
    ASSERT_EQ(instances.size(), 12);
    EXPECT_EQ(instances[0].start, at(9, 0, 12));
    EXPECT_EQ(instances[1].start, at(9, 0, 14));
    EXPECT_EQ(instances[2].start, at(9, 0, 17));
    // Day 38 of March is 7 April, 28 days after the task.
    EXPECT_EQ(instances[11].start, at(9, 0, 7 + 31));
    for (const auto& i : instances) {
        EXPECT_EQ(i.end - i.start, Duration::fromHours(1));
        EXPECT_EQ(i.recurrenceRule, QStringLiteral("weekdays:mon,wed,fri"));
        EXPECT_EQ(i.recurrenceIntervalDays, std::nullopt);
    }
    const auto& first = instances[0];
    EXPECT_EQ(models::TaskBlockX::history(first)[0].detail, QStringLiteral("Mon, Wed, Fri"));
    // Here the checklist is copied with its ticks, and the weekly target and streak group carry
    // over, but canvas and page content do not. For these fields that is the reverse of
    // setRepeatEvery, so the two copies cannot simply be merged.
    EXPECT_EQ(first.checklistJson, source.checklistJson);
    EXPECT_EQ(first.weeklyTarget, 3);
    EXPECT_EQ(first.streakGroupId, QStringLiteral("g"));
    EXPECT_EQ(first.canvasStrokesJson, std::nullopt);
    EXPECT_EQ(first.pageBlocksJson, std::nullopt);
    EXPECT_EQ(undo->undoCount(), 0);

    // No rule ends it.
    wait(repo->setWeekdaySetRecurrence("t", std::nullopt));
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(row("t")->recurrenceRule, std::nullopt);
    EXPECT_EQ(row("t")->recurrenceId, std::nullopt);
}

TEST_F(RepeatTest, SwitchingToAMonthlyRuleKeepsTheFamily)
{
    put("t", at(9), at(10));
    wait(repo->setRepeatEvery("t", 7));
    const QString family = *row("t")->recurrenceId;
    // No week number means the last one in the month, and 5 is Friday.
    wait(repo->setRelativeRecurrence("t", RelativeRule::of(std::nullopt, 5)));
    const auto task = *row("t");
    EXPECT_EQ(task.recurrenceId, family);
    // The old interval has to be cleared, or the task would carry two repeats at once.
    EXPECT_EQ(task.recurrenceIntervalDays, std::nullopt);
    EXPECT_EQ(task.recurrenceRule, QStringLiteral("monthly:last:friday"));
    const auto instances = instancesOf("t");
    // One per month for a year, starting with 28 March, the last Friday of the task's own month.
    ASSERT_EQ(instances.size(), 12);
    EXPECT_EQ(instances[0].start, at(9, 0, 28));
    EXPECT_EQ(instances[1].start, DateTime::local(2025, 4, 25, 9));
    for (const auto& i : instances) {
        EXPECT_EQ(i.recurrenceIntervalDays, std::nullopt);
        EXPECT_EQ(i.recurrenceRule, QStringLiteral("monthly:last:friday"));
    }
    EXPECT_EQ(models::TaskBlockX::history(instances[0])[0].detail, QStringLiteral("Last Friday"));
}

TEST_F(RepeatTest, RefusedInputChangesNothing)
{
    put("t", at(9), at(10));
    // Gives the task a family first, so a call that removed the old instances before checking its
    // input would be caught.
    wait(repo->setRepeatEvery("t", 7));
    const auto before = rows();
    EXPECT_THROW(wait(repo->setRepeatEvery("t", std::numeric_limits<int>::max())), InvalidArgument);
    EXPECT_THROW(wait(repo->setWeekdaySetRecurrence("t", WeekdaySetRule{})), InvalidArgument);
    // Built directly and not through RelativeRule::of, so the repository has to check the values
    // itself. The weekday rule above is refused because it names no day.
    EXPECT_THROW(wait(repo->setRelativeRecurrence("t", RelativeRule{7, 1})), InvalidArgument);
    EXPECT_EQ(rows(), before);
    wait(repo->setWeekdaySetRecurrence("missing", WeekdaySetRule::of({2})));
    // An unknown task is ignored, both when setting a rule and when clearing one.
    wait(repo->setRelativeRecurrence("missing", std::nullopt));
    EXPECT_EQ(rows(), before);
}

TEST_F(RepeatTest, StopRecurrenceDetachesEveryMemberAsOneStep)
{
    QList<data::TaskBlock> members;
    // Ten members a week apart, the first three completed. Unlike replacing a repeat, stopping one
    // reaches the finished members as well.
    for (int i = 0; i < 10; ++i)
        members.append(member(QStringLiteral("m%1").arg(i), at(9).addDays(7 * i), "fam", i < 3 ? "completed" : "upcoming"));
    auto trashed = member("trashed", at(9).addDays(100), "fam", "upcoming");
    trashed.deleted = true;
    put(trashed);

    wait(repo->stopRecurrence("fam"));
    for (const auto& m : members) {
        const auto r = *row(m.id);
        EXPECT_EQ(r.recurrenceId, std::nullopt);
        EXPECT_EQ(r.recurrenceIntervalDays, std::nullopt);
        EXPECT_EQ(r.updatedAt, at(8));
    }
    // A deleted member is left alone and keeps its recurrenceId.
    EXPECT_EQ(row("trashed"), trashed);
    // Ten changed rows make one undo step, and undoing it restores each row in full, updatedAt
    // included.
    ASSERT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Stop repeating"));
    wait(undo->undo());
    for (const auto& m : members)
        EXPECT_EQ(row(m.id), m);

    wait(repo->stopRecurrence("nobody"));
    // The earlier step has been undone, and a family without members adds no new one.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(RepeatTest, FamilyFallsBackToTheStreakGroupThenTheTaskAlone)
{
    // The later member is stored first, so the order a, b shows that the family is sorted by start
    // and not by insertion.
    member("b", at(9, 0, 17), "fam", "upcoming");
    member("a", at(9, 0, 10), "fam", "completed");
    auto grouped = block("g1", at(11), at(12));
    grouped.streakGroupId = QStringLiteral("grp");
    put(grouped);
    auto grouped2 = block("g2", at(7), at(8));
    grouped2.streakGroupId = QStringLiteral("grp");
    put(grouped2);
    put("alone", at(13), at(14));

    const auto ids = [&](const QString& id) {
        QStringList out;
        for (const auto& b : wait(repo->recurrenceFamily(id)))
            out << b.id;
        return out;
    };
    EXPECT_EQ(ids("b"), (QStringList{"a", "b"}));
    // Without a recurrenceId the shared streak group forms the family. A task with neither gives a
    // list of just itself, and an unknown id gives an empty one.
    EXPECT_EQ(ids("g1"), (QStringList{"g2", "g1"}));
    EXPECT_EQ(ids("alone"), QStringList{"alone"});
    EXPECT_EQ(ids("missing"), QStringList{});
}

TEST_F(RepeatTest, WeekdayPatternIsTheCompletionRatioPerWeekday)
{
    member("mon1", at(9, 0, 3), "fam", "completed");
    member("mon2", at(9, 0, 10), "fam", "completed");
    member("mon3", at(9, 0, 17), "fam", "missed");
    member("tue", at(9, 0, 11), "fam", "cancelled");
    member("wed", at(9, 0, 12), "fam", "upcoming");
    const auto pattern = wait(repo->weekdayPattern("mon1"));
    ASSERT_EQ(pattern.size(), 7);
    // Index 0 is Monday: the 3rd and 10th were completed and the 17th was missed, so 2 of 3. The
    // 17th counts although it lies ahead, because the state decides.
    EXPECT_NEAR(pattern[0], 2.0 / 3.0, 1e-9);
    // Tuesday has only a cancelled member and Wednesday only an upcoming one. Both give 0, as do
    // days with no member.
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(pattern[i], 0.0);
    // An unknown id still gives seven entries, so callers can index by weekday without checking
    // the size.
    EXPECT_EQ(wait(repo->weekdayPattern("missing")), QList<double>(7, 0.0));
}

TEST_F(RepeatTest, RepeatCompletionsCountOnlyPersonalHabitRows)
{
    lane("shared", 1, QStringLiteral("space"));
    member("fam", at(9), "f", "completed");
    member("open", at(10), "f", "upcoming");
    auto grouped = block("grouped", at(11), at(12));
    grouped.streakGroupId = QStringLiteral("g");
    grouped.state = QStringLiteral("completed");
    put(grouped);
    auto plain = block("plain", at(12), at(13));
    plain.state = QStringLiteral("completed");
    put(plain);
    auto away = member("away", at(14), "f", "completed");
    // Moved after being stored on the default lane, so the row is written twice and the last
    // version counts.
    away.trackId = QStringLiteral("shared");
    put(away);
    // "fam" counts through its recurrenceId and "grouped" through its streak group. "open" is not
    // completed, "plain" has neither id, and "away" lies on a lane that belongs to a space.
    EXPECT_EQ(wait(repo->repeatCompletionCount()), 2);
}

} // namespace
