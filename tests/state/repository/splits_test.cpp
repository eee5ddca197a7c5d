/*
 * Drives the repository through splitting a block, cutting a span out of it, moving its rest to
 * the next day and tying blocks together by a group id. A test stores blocks, makes the call
 * through wait(), then compares the returned pieces with the stored rows and with the undo stack.
 * The rows, the undo history and the settable clock come from the fixture, so the expected undo
 * counts and labels depend on the order of the calls inside a test.
 */
#include "repository_fixture.h"

#include "models/tasks/task_block_x.h"
#include "platform/base/errors.h"

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using tavrin::test::TestRepository;
using models::HistoryEventType;

namespace {

class SplitsTest : public RepoTest {
protected:
    static data::TaskBlock rich(const QString& id, const DateTime& start, const DateTime& end);
};

// Turns a refusal into its message so that it can be compared as text. A call that goes through
// gives "no error", which then fails the comparison, and an exception other than InvalidArgument
// passes through and fails the test.
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const InvalidArgument& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

data::TaskBlock SplitsTest::rich(const QString& id, const DateTime& start, const DateTime& end)
{
    // Fills both kinds of field a split has to tell apart: title, tags and checklist are carried
    // to the second piece, while state, rating and completed segments start afresh there.
    auto b = block(id, start, end);
    b.title = QStringLiteral("Essay");
    b.tagsJson = QStringLiteral(R"(["writing"])");
    b.checklistJson = QStringLiteral(R"([{"id":"c1","text":"Outline","done":true}])");
    b.state = QStringLiteral("active");
    b.rating = 4;
    b.completedSegmentsJson = QStringLiteral(R"([{"start":"2025-03-10T09:00:00.000","end":"2025-03-10T09:30:00.000"}])");
    return b;
}

TEST_F(SplitsTest, SplitGivesTwoPiecesOfOneTaskAndOneUndoJoinsThem)
{
    const auto source = rich("a", at(9), at(11));
    put(source);
    const auto pieces = wait(repo->splitBlock("a", at(10)));
    ASSERT_EQ(pieces.size(), 2);
    const auto& first = pieces[0];
    const auto& rest = pieces[1];
    EXPECT_EQ(first.id, QStringLiteral("a"));
    EXPECT_EQ(first.end, at(10));
    EXPECT_EQ(first.state, QStringLiteral("active"));
    EXPECT_EQ(models::TaskBlockX::history(first).last().detail, QStringLiteral("Split at 10:00"));
    // The stamp is the clock's 8:00, not the 10:00 of the split point.
    EXPECT_EQ(first.updatedAt, at(8));

    EXPECT_EQ(rest.start, at(10));
    EXPECT_EQ(rest.end, at(11));
    EXPECT_EQ(rest.title, source.title);
    EXPECT_EQ(rest.tagsJson, source.tagsJson);
    EXPECT_EQ(rest.checklistJson, source.checklistJson);
    EXPECT_EQ(rest.rootTaskId, source.rootTaskId);
    EXPECT_EQ(rest.state, QStringLiteral("upcoming"));
    EXPECT_EQ(rest.completedSegmentsJson, QStringLiteral("[]"));
    EXPECT_FALSE(rest.rating);
    // The planned time is the rest's own hour, 10:00 to 11:00, and not the 7200 seconds of the
    // source.
    EXPECT_EQ(rest.originalPlannedSeconds, 3600);
    const auto history = models::TaskBlockX::history(rest);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].type, HistoryEventType::split);
    EXPECT_EQ(history[0].detail, QStringLiteral("Continued from \"Essay\""));
    EXPECT_EQ(row(rest.id), rest);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Split block"));

    wait(undo->undo());
    // Comparing the whole list shows that one undo both removes the second row and puts back each
    // field of the first, its end and history included.
    EXPECT_EQ(rows(), QList<data::TaskBlock>{source});
}

TEST_F(SplitsTest, SplitPointsOutsideTheBlockAreRefused)
{
    put("a", at(9), at(11));
    const auto before = rows();
    // Both edges are refused, since a split at 9:00 or 11:00 would leave a piece of no length.
    for (const auto& t : {at(9), at(11), at(12)})
        EXPECT_EQ(errorOf([&] { wait(repo->splitBlock("a", t)); }),
                  QStringLiteral("Split point must fall strictly inside the block"));
    EXPECT_EQ(errorOf([&] { wait(repo->splitBlock("nope", at(10))); }), QStringLiteral("No block with id nope"));
    EXPECT_EQ(errorOf([&] { wait(repo->splitToTomorrow("a", at(9))); }),
              QStringLiteral("Split point must fall strictly inside the block"));
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(SplitsTest, CutFreesTheSpanAndGroupsThePieces)
{
    put("a", at(9), at(12));
    const auto pieces = wait(repo->cutBlock("a", at(10), at(11)));
    EXPECT_EQ(pieces[0].end, at(10));
    EXPECT_EQ(pieces[1].start, at(11));
    EXPECT_EQ(pieces[1].end, at(12));
    // Has to come before the comparison below, because two empty group ids would also be equal.
    ASSERT_TRUE(pieces[0].groupId);
    EXPECT_EQ(pieces[1].groupId, pieces[0].groupId);
    EXPECT_EQ(models::TaskBlockX::history(pieces[0]).last().detail, QStringLiteral("Cut at 10:00"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Cut block"));

    auto grouped = block("g", at(13), at(16));
    // A block that already has a group keeps it for both pieces instead of getting a new one.
    grouped.groupId = QStringLiteral("G");
    put(grouped);
    const auto kept = wait(repo->cutBlock("g", at(14), at(15)));
    EXPECT_EQ(kept[0].groupId, QStringLiteral("G"));
    EXPECT_EQ(kept[1].groupId, QStringLiteral("G"));

    const QString outside = QStringLiteral("Cut span must fall strictly inside the block");
    // After the cut, g runs from 13:00 to 14:00. The refused spans are an empty one, a reversed
    // one, one that starts on the block's start and one that stops on its end.
    EXPECT_EQ(errorOf([&] { wait(repo->cutBlock("g", at(14), at(14))); }), outside);
    EXPECT_EQ(errorOf([&] { wait(repo->cutBlock("g", at(14, 30), at(14, 10))); }), outside);
    EXPECT_EQ(errorOf([&] { wait(repo->cutBlock("g", at(13), at(13, 30))); }), outside);
    EXPECT_EQ(errorOf([&] { wait(repo->cutBlock("g", at(13, 30), at(14))); }), outside); // ends at the end
}

TEST_F(SplitsTest, TheRestMovesToTomorrowAtTheSameTime)
{
    put("a", at(16), at(18));
    // Takes 17:00 to 17:30 tomorrow, the very time the rest would move to, so the one-hour rest is
    // pushed back to 17:30 and ends at 18:30.
    put("busy", at(17, 0, 11), at(17, 30, 11));
    const auto pieces = wait(repo->splitToTomorrow("a", at(17)));
    EXPECT_EQ(pieces[0].end, at(17));
    EXPECT_EQ(models::TaskBlockX::history(pieces[0]).last().detail,
              QStringLiteral("Stopped at 17:00, rest moved to tomorrow"));
    EXPECT_EQ(pieces[1].start, at(17, 30, 11));
    EXPECT_EQ(pieces[1].end, at(18, 30, 11));
    EXPECT_EQ(models::TaskBlockX::history(pieces[1]).last().detail,
              QStringLiteral("Rest of \"Task a\", moved from 17:00"));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Move rest to tomorrow"));

    // Without a time, a running block stops now.
    clock.fixed().set(at(19, 15));
    put("now", at(19), at(20));
    const auto running = wait(repo->splitToTomorrow("now"));
    EXPECT_EQ(running[0].end, at(19, 15));
    EXPECT_EQ(running[1].start, at(19, 15, 11));
}

TEST_F(SplitsTest, DefaultCutPoint)
{
    const auto b = block("a", at(9), at(10));
    // A given time strictly inside the block is used as it is. The start itself, or a time after
    // the end, falls back to the middle: 9:30 for 9:00 to 10:00.
    EXPECT_EQ(TestRepository::_defaultCutPoint(b, at(9, 20)), at(9, 20));
    EXPECT_EQ(TestRepository::_defaultCutPoint(b, at(9)), at(9, 30));
    EXPECT_EQ(TestRepository::_defaultCutPoint(b, at(12)), at(9, 30));
    // A block of one second is halved to 500000 microseconds, so the middle is not rounded to a
    // whole second.
    EXPECT_EQ(TestRepository::_defaultCutPoint(block("odd", at(9), DateTime::local(2025, 3, 10, 9, 0, 1)), at(12)),
              at(9) + Duration::fromMicroseconds(500000));
}

TEST_F(SplitsTest, GroupsAreMadeJoinedSharedAndUndone)
{
    const auto a = put("a", at(9), at(10));
    const auto b = put("b", at(10), at(11));
    auto old = block("c", at(11), at(12));
    old.groupId = QStringLiteral("old");
    put(old);

    // With no known id nothing is stored and no undo step is made, yet a fresh 36-character id
    // still comes back.
    const QString none = wait(repo->groupBlocks({"x", "y"}));
    EXPECT_EQ(none.size(), 36);
    EXPECT_EQ(undo->undoCount(), 0);

    // The unknown id is skipped, and c leaves its former group for the new one.
    const QString group = wait(repo->groupBlocks({"a", "missing", "c"}));
    EXPECT_EQ(row("a")->groupId, group);
    EXPECT_EQ(row("c")->groupId, group);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Group blocks"));
    EXPECT_EQ(wait(repo->sharedGroupId({"a", "c"})), group);
    // b has no group yet, so the two share none.
    EXPECT_EQ(wait(repo->sharedGroupId({"a", "b"})), std::nullopt);
    EXPECT_EQ(wait(repo->sharedGroupId({})), std::nullopt);

    EXPECT_EQ(wait(repo->joinGroup("b", group))->groupId, group);
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Join group"));
    EXPECT_EQ(wait(repo->joinGroup("missing", group)), std::nullopt);
    EXPECT_EQ(wait(repo->sharedGroupId({"a", "b", "c"})), group);

    wait(repo->ungroup(group));
    for (const auto* id : {"a", "b", "c"})
        EXPECT_FALSE(row(id)->groupId) << id;
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Ungroup blocks"));
    // Takes back the ungrouping, the join and the grouping, in that order. Grouping two rows was
    // one step and the failed join none, so three undos reach the start and c is in "old" again.
    wait(undo->undo());
    wait(undo->undo());
    wait(undo->undo());
    EXPECT_EQ(row("a"), a);
    EXPECT_EQ(row("b"), b);
    EXPECT_EQ(row("c"), old);
}

} // namespace
