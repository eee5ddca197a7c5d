/*
 * Checks how blocks are shifted, resized, relocated and sent to or from the tray, and what happens
 * when the target time is taken. A successful change returns the new block or true, records an
 * undo step and, for single blocks, adds a history entry whose text is checked through
 * lastDetail(). A refused one returns nothing or false and must leave rows and undo count alone.
 * Blocks in the tray keep a start, an end and a lane but do not occupy them. Invalid spans or
 * lengths throw instead of being refused.
 */
#include "repository_fixture.h"

#include "models/tasks/task_block_x.h"
#include "models/time/day_planning.h"
#include "platform/base/errors.h"
#include "state/repository/task_repository_insights.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;

namespace {

using MovesTest = RepoTest;

const Duration kHalfHour = Duration::fromMinutes(30);
const Duration kHour = Duration::fromHours(1);

// Gives an empty text for a block without history, so a missing entry shows up as a failed
// comparison and not as a read past the end of the list.
QString lastDetail(const data::TaskBlock& b)
{
    const auto events = models::TaskBlockX::history(b);
    return events.isEmpty() ? QString() : events.last().detail;
}

TEST_F(MovesTest, ZeroDeltasWriteNothing)
{
    const auto a = put("a", at(9), at(10));
    // A zero shift ends early: the block comes back with its old stamp and no history entry. The
    // group calls report success even for an unknown id, as there is nothing to do.
    EXPECT_EQ(wait(repo->moveBlock("a", Duration::zero())), a);
    EXPECT_EQ(wait(repo->moveBlock("missing", Duration::zero())), std::nullopt);
    EXPECT_TRUE(wait(repo->moveMany({"a"}, Duration::zero())));
    EXPECT_TRUE(wait(repo->rippleMove("missing", Duration::zero())));
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(MovesTest, MoveBlockTakesAnotherLaneWhenItsOwnIsBusy)
{
    lane("B", 1);
    put("a", at(9), at(10));
    put("b", at(10), at(11));
    // From 09:30 to 10:30 the block would run into b, which starts at 10:00 on the same lane, so
    // it goes to the free lane B.
    const auto moved = wait(repo->moveBlock("a", kHalfHour));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->start, at(9, 30));
    EXPECT_EQ(moved->trackId, QStringLiteral("B"));
    EXPECT_EQ(lastDetail(*moved), QStringLiteral("09:00 \u2192 09:30, another lane"));
    EXPECT_EQ(moved->updatedAt, at(8));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move block"));

    // Back on its own lane, which it frees itself.
    const auto back = wait(repo->moveBlock("a", -Duration::fromMinutes(20)));
    // The text does not mention another lane, so the block stayed on B. Its new span, 09:10 to
    // 10:10, overlaps nothing there but its own old place, which must not count as taken.
    EXPECT_EQ(lastDetail(*back), QStringLiteral("09:30 \u2192 09:10"));

    put("c", at(12), at(13), "B");
    put("d", at(12), at(13));
    // Three hours on, the block would span 12:10 to 13:10, which c blocks on B and d on the other
    // lane. With no lane left the move is refused.
    EXPECT_EQ(wait(repo->moveBlock("a", Duration::fromHours(3))), std::nullopt);
    EXPECT_EQ(wait(repo->moveBlock("missing", kHour)), std::nullopt);
    EXPECT_EQ(undo->undoCount(), 2);
}

TEST_F(MovesTest, MoveManyMovesTogetherOrNotAtAll)
{
    const auto a = put("a", at(9), at(10));
    const auto b = put("b", at(10), at(11));
    // Moved by half an hour, a overlaps the place b is leaving. That is allowed, because blocks
    // that move together are not checked against each other's old spans. The unknown id is skipped
    // and not counted in the label.
    EXPECT_TRUE(wait(repo->moveMany({"a", "b", "missing"}, kHalfHour)));
    EXPECT_EQ(row("a")->start, at(9, 30));
    EXPECT_EQ(row("b")->end, at(11, 30));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move 2 blocks"));

    put("c", at(12), at(13));
    const auto before = rows();
    // Block b would span 11:30 to 12:30 and hit c at 12:00. Block a alone would fit, but it must
    // stay too, or the selection would be torn apart.
    EXPECT_FALSE(wait(repo->moveMany({"a", "b"}, kHour)));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(undo->undoCount(), 1);

    wait(undo->undo());
    EXPECT_EQ(row("a"), a);
    EXPECT_EQ(row("b"), b);
    // A selection with no stored block counts as success but records no step.
    EXPECT_TRUE(wait(repo->moveMany({"nothing"}, kHour)));
    EXPECT_EQ(undo->undoCount(), 0);

    // A selection too large for one statement's parameters.
    QStringList many{"a", "b"};
    for (int i = 0; i < 600; ++i)
        many.append(QStringLiteral("gone-%1").arg(i));
    // The 602 ids have to be looked up in several portions, and still give a single move and a
    // single step for the two blocks that exist.
    EXPECT_TRUE(wait(repo->moveMany(many, -kHalfHour)));
    EXPECT_EQ(row("a")->start, at(8, 30));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move 2 blocks"));
}

TEST_F(MovesTest, RippleTakesTheRestOfTheLaneAlong)
{
    lane("B", 1);
    put("a", at(9), at(10));
    put("b", at(10), at(11));
    put("c", at(11), at(12));
    put("other", at(9), at(13), "B");
    auto tray = block("tray", at(9, 30), at(10, 30));
    tray.unscheduled = true;
    put(tray);

    // Blocks a, b and c each move on by an hour. The block on lane B is left out, and so is the
    // one in the tray, which neither follows nor blocks the way although its time overlaps.
    EXPECT_TRUE(wait(repo->rippleMove("a", kHour)));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Ripple 3 blocks"));
    EXPECT_EQ(row("c")->end, at(13));
    EXPECT_EQ(row("tray")->start, at(9, 30));

    wait(undo->undo());
    EXPECT_EQ(row("c")->end, at(12));

    put("early", at(8, 30), at(9));
    const auto before = rows();
    // Moved to 08:00, a would run into the block that starts at 08:30. It lies before a and does
    // not move along, so the whole ripple is refused.
    EXPECT_FALSE(wait(repo->rippleMove("a", -kHour)));
    EXPECT_EQ(rows(), before);
    // Nothing follows c on its lane, so the step carries the label of a plain move.
    EXPECT_TRUE(wait(repo->rippleMove("c", kHalfHour)));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move block"));
    // With a real shift an unknown id is a failure, unlike with the zero shift, which reports
    // success.
    EXPECT_FALSE(wait(repo->rippleMove("missing", kHour)));
}

TEST_F(MovesTest, RippleFollowersAreLaterBlocksOfTheLane)
{
    const auto a = block("a", at(10), at(11));
    auto same = block("same", at(10), at(10, 30));
    auto later = block("later", at(12), at(13));
    auto earlier = block("earlier", at(9), at(10));
    auto elsewhere = block("elsewhere", at(12), at(13));
    elsewhere.trackId = "B";
    // What counts is the start: a block starting at the same moment as a is included although a
    // ends later. Block a itself is left out, as are earlier blocks and those on other lanes.
    EXPECT_EQ(TaskRepository::rippleFollowers(a, {a, same, later, earlier, elsewhere}), (QSet<QString>{"same", "later"}));
}

TEST_F(MovesTest, RelocateStaysInTheSpaceAndOnTheLaneAsked)
{
    lane("B", 1);
    lane("S", 2, QStringLiteral("space"));
    put("a", at(9), at(10));
    put("b", at(11), at(12), "B");
    // Lane S is empty at that time but belongs to another space, so the block may not go there.
    EXPECT_EQ(wait(repo->relocateBlock("a", at(11), at(12), "S")), std::nullopt);
    // Lane B is taken until 12:00. Unlike moveBlock, which looks for a free lane, this call
    // refuses when the lane asked for is busy.
    EXPECT_EQ(wait(repo->relocateBlock("a", at(11, 30), at(12), "B")), std::nullopt);
    const auto moved = wait(repo->relocateBlock("a", at(13), at(14), "B"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->trackId, QStringLiteral("B"));
    EXPECT_EQ(lastDetail(*moved), QStringLiteral("09:00 \u2192 13:00, another lane"));

    auto tray = block("tray", at(9), at(10));
    tray.unscheduled = true;
    put(tray);
    // The same span on B is held by b, yet the tray block gets it, as it takes up no time. It has
    // to stay in the tray: relocating does not schedule it.
    const auto inTray = wait(repo->relocateBlock("tray", at(11), at(12), "B"));
    ASSERT_TRUE(inTray);
    EXPECT_TRUE(inTray->unscheduled);
    EXPECT_EQ(inTray->trackId, QStringLiteral("B"));
    EXPECT_THROW(wait(repo->relocateBlock("a", at(14), at(13), "B")), InvalidArgument);
}

TEST_F(MovesTest, ResizeKeepsAPositiveLength)
{
    // An absent bound keeps the stored one. When the bounds would cross, the length becomes 5
    // minutes, measured from the side that was not dragged: an end at 08:00 gives 09:00 to 09:05,
    // a start at 11:00 gives 09:55 to 10:00. When both are given, the start wins and the end
    // follows it.
    struct Case {
        std::optional<DateTime> newStart, newEnd;
        DateTime start, end;
        const char* detail;
    } cases[] = {
        {std::nullopt, at(11), at(9), at(11), "1h \u2192 2h"},
        {std::nullopt, at(8), at(9), at(9, 5), "1h \u2192 5m"},
        {at(11), std::nullopt, at(9, 55), at(10), "1h \u2192 5m"},
        {at(10), at(9), at(10), at(10, 5), "1h \u2192 5m"},
    };
    for (const auto& c : cases) {
        // Each case needs the block back at one hour, since the expected texts all begin with
        // "1h".
        put("a", at(9), at(10));
        const auto out = wait(repo->resizeBlock("a", c.newStart, c.newEnd));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->start, c.start);
        EXPECT_EQ(out->end, c.end);
        EXPECT_EQ(lastDetail(*out), QString::fromUtf8(c.detail));
    }
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Resize block"));
    put("b", at(10), at(11));
    put("a", at(9), at(10));
    // An end at 10:30 would run into b at 10:00, so the resize is refused and not shortened to
    // fit.
    EXPECT_EQ(wait(repo->resizeBlock("a", std::nullopt, at(10, 30))), std::nullopt);
}

TEST_F(MovesTest, ScheduleFromTheTrayAtTheNextHalfHour)
{
    clock.fixed().set(at(14, 10));
    auto tray = block("tray", at(8), at(8, 45));
    tray.unscheduled = true;
    put(tray);
    const auto out = wait(repo->scheduleBlock("tray"));
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->unscheduled);
    // From 14:10 the next half hour is 14:30. The block keeps its length of 45 minutes and so ends
    // at 15:15, and the same length is noted as its original plan.
    EXPECT_EQ(out->start, at(14, 30));
    EXPECT_EQ(out->end, at(15, 15));
    EXPECT_EQ(out->originalPlannedSeconds, 45 * 60);
    EXPECT_EQ(lastDetail(*out), QStringLiteral("Scheduled for 14:30"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Schedule task"));

    // On the hour's second half, the next full hour; a taken span moves later.
    clock.fixed().set(at(14, 30));
    put("busy", at(15), at(16));
    // Exactly 14:30 already counts as the second half, so the search starts at 15:00 and not at
    // 14:30. That hour is taken until 16:00, where the block then goes with the length given here.
    const auto again = wait(repo->scheduleBlock("tray", std::nullopt, kHour));
    EXPECT_EQ(again->start, at(16));
    EXPECT_THROW(wait(repo->scheduleBlock("tray", at(9), Duration::zero())), InvalidArgument);

    const auto back = wait(repo->unscheduleBlock("tray"));
    EXPECT_TRUE(back->unscheduled);
    // Going to the tray keeps the times, so the block still carries the span it last had.
    EXPECT_EQ(back->start, at(16));
    EXPECT_EQ(lastDetail(*back), QStringLiteral("Moved to the tray"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Unschedule task"));
    EXPECT_EQ(wait(repo->unscheduleBlock("missing")), std::nullopt);
}

TEST_F(MovesTest, AHabitMoveShiftsItsLaterInstancesAsASecondStep)
{
    // Makes one day's instance of the same series, from 07:00 to 07:20. The tag, the shared
    // recurrence id and the state are the parts that decide whether it follows a move.
    const auto habit = [&](const QString& id, int day, const char* state = "upcoming") {
        auto b = block(id, at(7, 0, day), at(7, 20, day));
        b.tagsJson = QStringLiteral(R"(["Habit"])");
        b.recurrenceId = QStringLiteral("series");
        b.state = QString::fromLatin1(state);
        put(b);
        return b;
    };
    habit("h10", 10);
    habit("h11", 11);
    habit("h12", 12, "completed");
    const auto h9 = habit("h9", 9);

    const auto moved = wait(repo->moveBlock("h10", kHalfHour));
    ASSERT_TRUE(moved);
    // Day 11 lies ahead and is still open, so it follows to 07:30. Day 12 is completed and day 9
    // is earlier, so both keep their time.
    EXPECT_EQ(row("h11")->start, at(7, 30, 11));
    EXPECT_EQ(row("h12")->start, at(7, 0, 12));
    EXPECT_EQ(row("h9"), h9);
    EXPECT_EQ(row("h11")->updatedAt, at(7, 0, 11)); // follow-ups keep their stamp and history
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move habit"));
    // The follow-ups are a step of their own on top of the move. One undo returns them to 07:00
    // and leaves h10 moved, a second returns h10.
    wait(undo->undo());
    EXPECT_EQ(row("h11")->start, at(7, 0, 11));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move block"));

    // A whole day is no change of the clock time.
    wait(undo->undo());
    // A day later h10 lands on h11 at the same time, so it needs a second lane to go to. Without
    // one the move would be refused.
    lane("B", 1);
    const auto dayLater = wait(repo->moveBlock("h10", Duration::fromDays(1)));
    ASSERT_TRUE(dayLater);
    EXPECT_EQ(dayLater->trackId, QStringLiteral("B"));
    EXPECT_EQ(row("h11")->start, at(7, 0, 11));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move block"));
}

TEST_F(MovesTest, EnergyPlanMovesTheBlocksOfItsChanges)
{
    put("a", at(9), at(10));
    put("b", at(10), at(10, 30));
    models::EnergyPlan plan;
    // Each entry gives the id, a title, the present start and the new start. Blocks a and b swap
    // order, which works because they are moved as a set: b goes to 09:00 while a leaves it. The
    // entry for an unknown id is passed over, and so is the one whose two times are equal.
    plan.moves = {{"a", "A", at(9), at(10, 30)}, {"b", "B", at(10), at(9)}, {"missing", "M", at(9), at(11)},
                  {"a2", "same", at(12), at(12)}};
    wait(repo->applyEnergyPlan(plan));
    EXPECT_EQ(row("a")->start, at(10, 30));
    // The plan names new starts, and each block keeps its length: an hour from 10:30 ends at
    // 11:30.
    EXPECT_EQ(row("a")->end, at(11, 30));
    EXPECT_EQ(row("b")->start, at(9));
    EXPECT_EQ(lastDetail(*row("b")), QStringLiteral("Reordered by energy"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Reorder by energy"));
    EXPECT_EQ(undo->undoCount(), 1);
}

} // namespace
