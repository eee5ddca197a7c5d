/*
 * Checks the questions the repository answers about stored tasks: time worked and planned per day,
 * completion counts and ratios, how often blocks were pushed, and old misses worth offering again.
 * A test typically writes rows straight to the table, asks the repository through await and
 * compares the answer with figures worked out by hand. Today is 10 March 2025 with the clock at
 * 08:00 unless a test sets the fixed clock itself, so rows are placed around that moment. Many
 * rows are there only to be left out: shared lanes, unscheduled tray rows, trashed rows and rows
 * just past the edge of a window.
 */
#include "repository_fixture.h"

#include "models/tasks/task_block_x.h"
#include "models/tasks/task_records.h"
#include "models/time/day_planning.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_insights.h"

#include <QSet>

using namespace tavrin;
using namespace tavrin::state;
using models::BlockState;
using models::HistoryEventType;
using tavrin::test::await;
using tavrin::test::RepoTest;

namespace {

// The row helpers store a whole row and return it, so a test can change a field of the returned
// copy and put it again; the second put replaces the row with the same id.
class InsightsTest : public RepoTest {
protected:
    // A row written straight to the table with the given state and worked segments.
    data::TaskBlock task(const QString& id, const DateTime& start, const DateTime& end,
                         BlockState state = BlockState::upcoming, const QList<models::CompletedSegment>& worked = {},
                         const QString& track = QStringLiteral("default"))
    {
        auto b = block(id, start, end);
        b.trackId = track;
        b.state = models::toName(state);
        b.completedSegmentsJson = models::encodeCompletedSegments(worked);
        put(b);
        return b;
    }

    // Takes the row by value and writes all of it again, so changes made on the caller's copy,
    // such as an earlier updatedAt, reach the table together with the history.
    data::TaskBlock withHistory(data::TaskBlock b, const QList<models::HistoryEvent>& events)
    {
        b.historyJson = models::encodeHistory(events);
        put(b);
        return b;
    }

    static QStringList idsOf(const QList<data::TaskBlock>& rows)
    {
        // Keeps the order of the answer, so comparing with a QStringList checks the sorting as
        // well as the membership.
        QStringList out;
        for (const auto& r : rows)
            out.append(r.id);
        return out;
    }
};

TEST_F(InsightsTest, PersonalBlocksLeaveOutSharedLanesAndTheTrash)
{
    lane(QStringLiteral("team"), 1, QStringLiteral("space-1"));
    // A lane whose space is only blanks counts as unshared, so its task stays personal.
    lane(QStringLiteral("blank-space"), 2, QStringLiteral("  "));
    task("b", at(11), at(12));
    task("a", at(9), at(10));
    task("shared", at(10), at(11), BlockState::upcoming, {}, QStringLiteral("team"));
    task("blank", at(12), at(13), BlockState::upcoming, {}, QStringLiteral("blank-space"));
    auto tray = task("tray", at(7), at(8));
    tray.unscheduled = true;
    put(tray);
    auto gone = task("gone", at(8), at(9));
    gone.deleted = true;
    put(gone);

    // By start: tray 07:00, a 09:00, shared 10:00, b 11:00, blank 12:00. The trashed row at 08:00
    // is absent, while being unscheduled does not take the tray row out.
    EXPECT_EQ(idsOf(await(repo->getAllBlocks())), (QStringList{"tray", "a", "shared", "b", "blank"}));
    EXPECT_EQ(idsOf(await(repo->personalBlocks())), (QStringList{"tray", "a", "b", "blank"}));
}

TEST_F(InsightsTest, WorkedTimeAcrossMidnightIsClippedTodayButWholeOnItsStartDay)
{
    // The clock stands at Monday 10 March 08:00.
    const DateTime yesterday2330 = at(23, 30, 9);
    // One hour of work from 23:30 to 00:30, of which 30 minutes fall on 10 March.
    task("night", at(23, 0, 9), at(23, 59, 9), BlockState::completed, {{yesterday2330, at(0, 30)}});
    task("morning", at(6), at(7), BlockState::partial, {{at(6), at(6, 45)}});
    // Started long ago: its late segment counts today but not in the activity window.
    task("old", at(9, 0, 1), at(10, 0, 1), BlockState::upcoming, {{at(1), at(2)}});
    lane(QStringLiteral("team"), 1, QStringLiteral("space"));
    task("shared", at(5), at(6), BlockState::completed, {{at(5), at(6)}}, QStringLiteral("team"));

    // Night gives 00:00 to 00:30, morning its 45 minutes and old its hour from 01:00, 135 minutes
    // in all. The hour worked on the shared lane is left out.
    EXPECT_EQ(await(repo->focusedTodayDuration()), Duration::fromMinutes(30 + 45 + 60));

    // Three days ending today, oldest first: 8, 9 and 10 March. A day without work keeps its place
    // in the list.
    const auto days = await(repo->dailyActivity(3));
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].day, DateTime::local(2025, 3, 8));
    // The night block counts on 9 March, where it was planned and its segment began, with the full
    // hour and not just the 30 minutes before midnight.
    EXPECT_EQ(days[1], (TaskRepository::DailyActivity{1, DateTime::local(2025, 3, 9), Duration::fromHours(1)}));
    // Morning is only partial, so it adds its 45 minutes but no completion.
    EXPECT_EQ(days[2], (TaskRepository::DailyActivity{0, DateTime::local(2025, 3, 10), Duration::fromMinutes(45)}));
}

TEST_F(InsightsTest, DailyActivityWindowBounds)
{
    // Planned on 9 March but worked on 10 March from 07:00 to 07:30, so the window's length
    // decides whether that half hour is seen.
    task("planned-yesterday", at(18, 0, 9), at(19, 0, 9), BlockState::completed, {{at(7), at(7, 30)}});
    task("today", at(6), at(7), BlockState::completed);
    auto tray = task("tray", at(5), at(6), BlockState::completed, {{at(5), at(6)}});
    tray.unscheduled = true;
    put(tray);

    const auto one = await(repo->dailyActivity(1));
    ASSERT_EQ(one.size(), 1);
    // With one day in the window, the block planned yesterday is outside and takes its segment
    // with it, and the tray row is ignored. Only today's block remains: one completion, no worked
    // time.
    EXPECT_EQ(one[0], (TaskRepository::DailyActivity{1, DateTime::local(2025, 3, 10), Duration::zero()}));

    // A block completed after its planned day counts on the day it was planned,
    // and so does its segment's start only when that lies in the window too.
    const auto two = await(repo->dailyActivity(2));
    // Now the block from 9 March is inside: its completion lands on the first day and its 30
    // minutes on the second, where the segment starts.
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].completed, 1);
    EXPECT_EQ(two[1].focused, Duration::fromMinutes(30));

    // A count of zero or less is answered with an empty list, while one far too large is refused
    // with an exception.
    EXPECT_TRUE(await(repo->dailyActivity(0)).isEmpty());
    EXPECT_TRUE(await(repo->dailyActivity(-5)).isEmpty());
    EXPECT_THROW(await(repo->dailyActivity(1000000)), InvalidArgument);
}

TEST_F(InsightsTest, PersonalBestKeepsTheOlderOfEqualDays)
{
    EXPECT_EQ(await(repo->personalBest()), std::nullopt);
    // The totals are one hour on 3 March, one hour on 5 March and half an hour on 7 March, so the
    // first two tie and the earlier day must win.
    task("a", at(9, 0, 3), at(10, 0, 3), BlockState::completed, {{at(9, 0, 3), at(10, 0, 3)}});
    task("b", at(9, 0, 5), at(10, 0, 5), BlockState::completed, {{at(9, 0, 5), at(10, 0, 5)}});
    task("c", at(9, 0, 7), at(10, 0, 7), BlockState::completed, {{at(9, 0, 7), at(9, 30, 7)}});
    EXPECT_EQ(await(repo->personalBest()),
              (TaskRepository::PersonalBest{DateTime::local(2025, 3, 3), Duration::fromHours(1)}));
}

TEST_F(InsightsTest, ConsistencyRatioCountsOnlyPlannedCompletedAndMissed)
{
    // The title is what sets this row apart from an ordinary completed block. If it were counted,
    // the ratio below would be 1 and not empty.
    auto focus = task("f", at(6), at(7), BlockState::completed);
    focus.title = QStringLiteral("Focus session · 1h");
    put(focus);
    task("u", at(9), at(10), BlockState::upcoming);
    task("act", at(7), at(9), BlockState::active);
    // A focus session, an upcoming block and an active one leave nothing to divide by, which is
    // answered with nullopt and not with zero.
    EXPECT_EQ(await(repo->consistencyRatio()), std::nullopt);

    task("done", at(9, 0, 20), at(10, 0, 20), BlockState::completed); // future blocks count
    task("m1", at(6), at(7), BlockState::missed);
    task("m2", at(6, 0, 5), at(7, 0, 5), BlockState::missed);
    // Exactly 30 × 24 hours ago still counts; a second earlier does not.
    task("m3", DateTime::local(2025, 2, 8, 8, 0), DateTime::local(2025, 2, 8, 9, 0), BlockState::missed);
    task("old", DateTime::local(2025, 2, 8, 7, 59, 59), DateTime::local(2025, 2, 8, 9, 0), BlockState::missed);
    // A missed row in the tray must not add to the misses.
    auto tray = task("tray", at(6), at(7), BlockState::missed);
    tray.unscheduled = true;
    put(tray);

    // One completed block against m1, m2 and m3 gives 1 / 4. Letting in the old row or the tray
    // row would give 1 / 5, and the focus session 2 / 5. The fallback of -1 turns a missing answer
    // into a plain mismatch.
    EXPECT_DOUBLE_EQ(await(repo->consistencyRatio()).value_or(-1), 0.25);
}

TEST_F(InsightsTest, ScheduledLoadAndOvercommitment)
{
    // 10 hours inside the day, made of a block clipped at midnight and one in the day.
    task("late", at(22, 0, 9), at(2), BlockState::missed);
    task("day", at(9), at(17), BlockState::completed);
    // Cancelled time is not load, although missed and completed blocks are.
    task("cancelled", at(17), at(19), BlockState::cancelled);
    auto tray = task("tray", at(19), at(21));
    tray.unscheduled = true;
    put(tray);
    lane(QStringLiteral("team"), 1, QStringLiteral("space"));
    task("shared", at(19), at(21), BlockState::upcoming, {}, QStringLiteral("team"));

    // Late gives the 2 hours after midnight and day gives 8. The hour passed in only picks the
    // day.
    EXPECT_EQ(await(repo->scheduledLoadOn(at(15))), Duration::fromHours(10));
    // Exactly 10 hours is still within the limit; the next row adds one second and tips it over.
    EXPECT_FALSE(await(repo->isOvercommitted(at(15))));
    task("one-more-second", at(20), DateTime::local(2025, 3, 10, 20, 0, 1));
    EXPECT_TRUE(await(repo->isOvercommitted(at(0))));
    EXPECT_EQ(await(repo->scheduledLoadOn(at(12, 0, 12))), Duration::zero());
}

TEST_F(InsightsTest, DayWindowsFollowTheCalendarAcrossDaylightSaving)
{
    // The zone has to be in force before the local times below are built, since they resolve
    // against it.
    test::ScopedTimeZone berlin("Europe/Berlin");
    clock.fixed().set(DateTime::local(2025, 3, 30, 12, 0)); // the 23-hour day
    // The segment holds 1 hour of 29 March, the 23 hours of 30 March and 1 hour of 31 March, 25 in
    // all.
    task("all-day", DateTime::local(2025, 3, 29, 20, 0), DateTime::local(2025, 3, 31, 4, 0), BlockState::completed,
         {{DateTime::local(2025, 3, 29, 23, 0), DateTime::local(2025, 3, 31, 1, 0)}});

    // Both answers are clipped from midnight to midnight. A window of a fixed 24 hours would give
    // 24 here, because the block and its segment run on past the end of the day.
    EXPECT_EQ(await(repo->scheduledLoadOn(DateTime::local(2025, 3, 30, 5, 0))), Duration::fromHours(23));
    EXPECT_EQ(await(repo->focusedTodayDuration()), Duration::fromHours(23));
    const auto days = await(repo->dailyActivity(2));
    ASSERT_EQ(days.size(), 2);
    // Going back 24 hours from midnight on 31 March would land on 23:00 of 29 March, so the days
    // have to be stepped by the calendar to start at midnight.
    EXPECT_EQ(days[0].day, DateTime::local(2025, 3, 29));
    EXPECT_EQ(days[1].day, DateTime::local(2025, 3, 30));
    EXPECT_EQ(days[0].focused, Duration::fromHours(25)); // whole segment, on its start day
}

TEST_F(InsightsTest, CompletionsByHourUseThePlannedStart)
{
    auto late = task("late", at(23, 30, 9), at(23, 59, 9), BlockState::completed);
    // The history says the block was completed at 07:00, yet it must be counted under 23, the hour
    // of its planned start.
    withHistory(late, {{at(7), HistoryEventType::completed, QStringLiteral("07:00")}});
    task("nine", at(9, 15, 2), at(10, 0, 2), BlockState::completed);
    task("nine-too", at(9), at(10), BlockState::completed);
    task("open", at(9), at(10), BlockState::upcoming);

    QList<int> expected(24, 0);
    expected[23] = 1;
    expected[9] = 2;
    EXPECT_EQ(await(repo->completionsByHour()), expected);
}

// Counted by the store over spans of one offset each, the hours are those
// of each start's own local clock: across clock changes, in zones of half
// and quarter hours, before 1970 and in zones given as rules alone.
TEST_F(InsightsTest, CompletionsByHourFollowTheLocalClockInEveryZone)
{
    // Kathmandu and Chatham are offset by quarter hours, St. John's by a half hour, and Lord
    // Howe's clock moves by only 30 minutes when it changes. Whole-hour arithmetic would put some
    // starts under the wrong hour.
    const char* const zones[] = {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu", "Australia/Lord_Howe",
                                 "EST5EDT,M3.2.0,M11.1.0", "Pacific/Chatham"};
    for (const char* zone : zones) {
        // The expected hours come from toLocal and the answer from the repository, so both must be
        // worked out while this zone is in force.
        test::ScopedTimeZone scoped(zone);
        wait(db->customWrite(QStringLiteral("DELETE FROM \"task_blocks\""), {}, {}));
        QList<int> expected(24, 0);
        // About a month apart from 1969 on, each at another time of day,
        // across decades of clock changes; and round the clock late in
        // every month of 2025.
        QList<DateTime> starts;
        // The step is 433 * 97 = 42001 minutes, or 29 days, 4 hours and 1 minute, so each start
        // falls 4:01 later in the day than the last. 400 steps reach into 2001.
        for (int i = 0; i < 400; ++i)
            starts << DateTime::utc(1969, 12, 1) + Duration::fromMinutes(qint64(i) * (7 * 60 + 13) * 97);
        // The days are 26 to 28, which even February has. Minutes 29, 30 and 59 lie beside the
        // half hour and the full hour, where a half-hour offset changes the local hour.
        for (int month = 1; month <= 12; ++month)
            for (int hour = 0; hour < 24; hour += 5)
                for (const int minute : {0, 29, 30, 59})
                    starts << DateTime::utc(2025, month, 26 + month % 3, hour, minute);
        QList<data::TaskBlock> rows;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            auto b = block(QStringLiteral("c%1").arg(i), starts.at(i), starts.at(i) + Duration::fromMinutes(30));
            // The periods 5, 7 and 11 share no factor, so within 385 rows every mix of missed,
            // trashed and tray occurs; there are 640 rows.
            b.state = QString::fromLatin1(i % 5 == 4 ? "missed" : "completed");
            b.deleted = i % 7 == 6;
            b.unscheduled = i % 11 == 10;
            // Unscheduled is deliberately not tested here: a completed tray row counts, a trashed
            // one does not.
            if (b.state == QStringLiteral("completed") && !b.deleted)
                ++expected[starts.at(i).toLocal().hour()];
            rows << b;
        }
        wait(db->run([rows](sql::Executor& e) {
            for (const auto& b : rows)
                data::upsertRow(e, b.toCompanion());
            return 0;
        }));
        EXPECT_EQ(await(repo->completionsByHour()), expected) << zone;
    }
}

TEST_F(InsightsTest, EnergyOrderTakesOnlyTodaysUpcomingBlocksStillAhead)
{
    // Eight completions at 15:00 on 1 to 8 March build the profile that the suggestion works from.
    for (int i = 0; i < 8; ++i)
        task(QStringLiteral("done%1").arg(i), at(15, 0, 1 + i), at(16, 0, 1 + i), BlockState::completed);
    task("soon", at(9), at(10));
    task("later", at(15), at(16));
    // Past was over before 08:00, tomorrow lies on another day and active has already begun, so
    // none of the three may be moved.
    task("past", at(7), at(7, 30));
    task("tomorrow", at(9, 0, 11), at(10, 0, 11));
    task("active", at(11), at(12), BlockState::active);

    const auto plan = await(repo->suggestEnergyOrder());
    // The upcoming block at 15:00 does not add to the profile, which would otherwise show 9.
    EXPECT_EQ(plan.profile[15], 8);
    // Gathered in a set, because only which blocks are moved is checked and not the order of the
    // moves.
    QSet<QString> moved;
    for (const auto& m : plan.moves)
        moved.insert(m.taskId);
    EXPECT_EQ(moved, (QSet<QString>{"soon", "later"}));
}

TEST_F(InsightsTest, LastCompletedFallsBackToUpdatedAt)
{
    EXPECT_EQ(await(repo->lastCompleted()), std::nullopt);
    auto a = task("a", at(6), at(7), BlockState::completed);
    withHistory(a, {{at(7, 30), HistoryEventType::completed, QString()}});
    auto b = task("b", at(5), at(6), BlockState::completed); // no completed event
    // With no completed event the update time stands in, and 07:45 beats the 07:30 recorded for a.
    b.updatedAt = at(7, 45);
    put(b);
    task("open", at(7), at(8));
    EXPECT_EQ(await(repo->lastCompleted())->id, QStringLiteral("b"));

    // A later completion in the history wins over an update time.
    auto c = task("c", at(4), at(5), BlockState::completed);
    // Set far back, so c can only win through its event at 07:50; judged by updatedAt it would
    // lose to both others.
    c.updatedAt = at(1);
    withHistory(c, {{at(7, 50), HistoryEventType::completed, QString()}});
    EXPECT_EQ(await(repo->lastCompleted())->id, QStringLiteral("c"));
}

TEST_F(InsightsTest, ChronicallyPushedSortsByMovesAndSkipsClosedBlocks)
{
    // Builds one created event followed by n moved events a minute apart, so a count of all events
    // would be one too high.
    const auto moves = [&](int n) {
        QList<models::HistoryEvent> events{{at(6), HistoryEventType::created, QString()}};
        for (int i = 0; i < n; ++i)
            events.append({at(6, i + 1), HistoryEventType::moved, QString()});
        return events;
    };
    withHistory(task("two", at(9), at(10)), moves(2));
    // A missed block still counts as open. The completed and cancelled ones have the most moves, 9
    // each, and would head the list if they were not skipped.
    withHistory(task("five", at(10), at(11), BlockState::missed), moves(5));
    withHistory(task("four", at(11), at(12)), moves(4));
    withHistory(task("done", at(12), at(13), BlockState::completed), moves(9));
    withHistory(task("cancelled", at(13), at(14), BlockState::cancelled), moves(9));
    task("none", at(14), at(15));

    EXPECT_EQ(TaskRepository::rescheduleCount(*row("five")), 5);
    // Without an argument the threshold lets in 4 moves but not 2.
    EXPECT_EQ(idsOf(await(repo->chronicallyPushed())), (QStringList{"five", "four"}));
    // A threshold of 0 also takes in the block that was never moved.
    const auto all = idsOf(await(repo->chronicallyPushed(0)));
    EXPECT_EQ(all.mid(0, 3), (QStringList{"five", "four", "two"}));
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), (QSet<QString>{"five", "four", "two", "none"}));
}

TEST_F(InsightsTest, TimeCapsuleOffersOldMissesOnce)
{
    const DateTime cutoff = DateTime::now() - Duration::fromHours(30 * 24);
    // Ends exactly at the cutoff and is not offered yet; newest ends one second earlier and is.
    task("edge", cutoff - Duration::fromHours(1), cutoff, BlockState::missed);
    task("older", cutoff - Duration::fromHours(3), cutoff - Duration::fromHours(2), BlockState::cancelled);
    task("newest", cutoff - Duration::fromHours(2), cutoff - Duration::fromSeconds(1), BlockState::missed);
    task("done", cutoff - Duration::fromHours(5), cutoff - Duration::fromHours(4), BlockState::completed);
    // The latest end comes first, and a cancelled block is offered just like a missed one.
    EXPECT_EQ(idsOf(await(repo->timeCapsuleCandidates())), (QStringList{"newest", "older"}));

    const auto marked = await(repo->markResurfaced(QStringLiteral("older")));
    ASSERT_TRUE(marked);
    const auto history = models::TaskBlockX::history(*marked);
    EXPECT_EQ(history.back().type, HistoryEventType::resurfaced);
    EXPECT_EQ(history.back().detail, QStringLiteral("Offered back after a month"));
    // Exact equality works because the test clock stands still between the write and this check.
    EXPECT_EQ(marked->updatedAt, DateTime::now());
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Resurface"));

    // Missed again later, it still never comes back.
    auto again = *row("older");
    again.state = models::toName(BlockState::missed);
    put(again);
    EXPECT_EQ(idsOf(await(repo->timeCapsuleCandidates())), (QStringList{"newest"}));

    // An unknown id gives nullopt and leaves no undo step, so the count stays at the one from
    // marking older.
    EXPECT_EQ(await(repo->markResurfaced(QStringLiteral("missing"))), std::nullopt);
    EXPECT_EQ(undo->undoCount(), 1);

    // The event spelled with an escape is still the event; the word in a
    // note of another event is not.
    auto spelled = task("spelled", cutoff - Duration::fromHours(9), cutoff - Duration::fromHours(8), BlockState::missed);
    spelled.historyJson = models::encodeHistory({{cutoff - Duration::fromHours(8), HistoryEventType::resurfaced, QString()}})
                              .replace(QStringLiteral("resurfaced"), QStringLiteral("resurf\\u0061ced"));
    put(spelled);
    // Confirms that the escaped text really is read as the event; otherwise the last check of this
    // test would prove nothing.
    ASSERT_EQ(models::TaskBlockX::history(*row("spelled")).back().type, HistoryEventType::resurfaced);
    auto noted = task("noted", cutoff - Duration::fromHours(7), cutoff - Duration::fromHours(6), BlockState::missed);
    withHistory(noted, {{cutoff - Duration::fromHours(6), HistoryEventType::moved, QStringLiteral("resurfaced later")}});
    // Spelled stays out despite the escape, and noted is offered although its text holds the word.
    // A bare text search would get both wrong.
    EXPECT_EQ(idsOf(await(repo->timeCapsuleCandidates())), (QStringList{"newest", "noted"}));
}

TEST_F(InsightsTest, ReviveFromCapsuleResurfacesAndCopiesToNow)
{
    // 40 days is well past the 30 after which a miss is offered.
    const DateTime old = DateTime::now() - Duration::fromDays(40);
    task("old", old, old + Duration::fromMinutes(45), BlockState::missed);

    const auto copy = await(repo->reviveFromCapsule(QStringLiteral("old")));
    EXPECT_NE(copy.id, QStringLiteral("old"));
    EXPECT_EQ(copy.start, DateTime::now());
    EXPECT_EQ(copy.end - copy.start, Duration::fromMinutes(45));
    // The original keeps its row and gets the mark, which is why the capsule is empty afterwards.
    EXPECT_EQ(models::TaskBlockX::history(*row("old")).back().type, HistoryEventType::resurfaced);
    EXPECT_TRUE(await(repo->timeCapsuleCandidates()).isEmpty());

    // A missing task, and one in the trash: neither is copied or marked.
    auto trashed = task("trashed", old, old + Duration::fromMinutes(30), BlockState::missed);
    trashed.deleted = true;
    put(trashed);
    const qsizetype before = rows().size();
    for (const QString& id : {QStringLiteral("nope"), QStringLiteral("trashed")}) {
        // Caught by hand and not with EXPECT_THROW so that the message can be compared;
        // ADD_FAILURE covers the case where nothing is thrown.
        try {
            await(repo->reviveFromCapsule(id));
            ADD_FAILURE() << "expected an error for " << id.toStdString();
        } catch (const InvalidArgument& e) {
            EXPECT_EQ(e.message(), QStringLiteral("No block with id ") + id);
        }
    }
    EXPECT_EQ(row("nope"), std::nullopt);
    EXPECT_EQ(rows().size(), before);
    EXPECT_TRUE(models::TaskBlockX::history(*row("trashed")).empty());
}

TEST_F(InsightsTest, TrackBreakdownListsTodaysLanesInPositionOrder)
{
    lane(QStringLiteral("second"), 5);
    lane(QStringLiteral("first"), -1);
    lane(QStringLiteral("tray-only"), 2);
    lane(QStringLiteral("team"), 3, QStringLiteral("space"));
    task("f1", at(9), at(10), BlockState::completed, {}, QStringLiteral("first"));
    task("f2", at(23), at(23, 30), BlockState::upcoming, {}, QStringLiteral("first"));
    task("f-tomorrow", at(0, 0, 11), at(1, 0, 11), BlockState::completed, {}, QStringLiteral("first"));
    // Runs until 01:00 today but started yesterday. Lanes are counted by start, so first stays at
    // 1 of 2 and not 2 of 3.
    task("f-yesterday", at(22, 0, 9), at(1), BlockState::completed, {}, QStringLiteral("first"));
    // Starts exactly at midnight, which already belongs to today.
    task("s1", at(0), at(1), BlockState::missed, {}, QStringLiteral("second"));
    auto tray = task("t", at(9), at(10), BlockState::completed, {}, QStringLiteral("tray-only"));
    tray.unscheduled = true;
    put(tray);
    task("shared", at(9), at(10), BlockState::completed, {}, QStringLiteral("team"));

    // Each entry is completed, lane, total. Position -1 puts first ahead of second at 5; the lane
    // with only a tray row and the shared lane do not appear.
    EXPECT_EQ(await(repo->trackBreakdown()),
              (QList<TaskRepository::TrackBreakdown>{{1, QStringLiteral("first"), 2}, {0, QStringLiteral("second"), 1}}));
}

TEST_F(InsightsTest, UnreadableWorkedSegmentsFailTheQuestion)
{
    auto bad = task("bad", at(6), at(7));
    // Unreadable text must surface as an error, since counting it as no work would quietly give a
    // wrong total.
    bad.completedSegmentsJson = QStringLiteral("{not a list");
    put(bad);
    EXPECT_THROW(await(repo->focusedTodayDuration()), FormatError);
    EXPECT_THROW(await(repo->totalFocusedDuration()), FormatError);
}

TEST_F(InsightsTest, EmptyDatabaseAnswersNothing)
{
    EXPECT_EQ(await(repo->focusedTodayDuration()), Duration::zero());
    EXPECT_TRUE(await(repo->trackBreakdown()).isEmpty());
    // Without an argument the window is 28 days, and each gets an entry even with no rows at all.
    EXPECT_EQ(await(repo->dailyActivity()).size(), 28);
    EXPECT_EQ(await(repo->consistencyRatio()), std::nullopt);
    EXPECT_FALSE(await(repo->isOvercommitted(DateTime::now())));
    EXPECT_EQ(await(repo->completionsByHour()), QList<int>(24, 0));
    EXPECT_TRUE(await(repo->suggestEnergyOrder()).moves.isEmpty());
    EXPECT_TRUE(await(repo->chronicallyPushed()).isEmpty());
    EXPECT_TRUE(await(repo->timeCapsuleCandidates()).isEmpty());
}

} // namespace
