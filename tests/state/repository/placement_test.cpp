/*
 * Pins how blocks find a lane and how lanes are made, named and removed. The first tests call
 * static helpers on hand-built lists, so lane order, overlap and naming are checked without a
 * database. The later ones go through the repository: rows are stored first, a call returns a
 * task, and wait gives its result, which is compared with exact times and lane ids. Spans are half
 * open throughout, so a block may start at the minute another ends, and tray blocks take up no
 * time on a lane.
 */
#include "repository_fixture.h"

#include "data/table_ops.h"
#include "platform/base/errors.h"

#include <vector>

using namespace tavrin;
using namespace tavrin::state;
using tavrin::test::RepoTest;
using tavrin::test::TestRepository;

namespace {

using PlacementTest = RepoTest;

// The name equals the id until a test changes it. Leave space as std::nullopt for a personal lane;
// archived only sets archivedAt to a fixed day.
data::Track track(const QString& id, qint64 position, std::optional<QString> space = std::nullopt, bool archived = false)
{
    data::Track t;
    t.id = id;
    t.name = id;
    t.position = position;
    t.cospaceId = space;
    if (archived)
        t.archivedAt = DateTime::local(2025, 1, 1);
    return t;
}

QStringList ids(const QList<data::Track>& tracks)
{
    QStringList out;
    for (const auto& t : tracks)
        out.append(t.id);
    return out;
}

TEST(LaneOrder, RotatesToThePreferredLaneAndStaysInItsSpace)
{
    // Listed out of position order on purpose, so the helper has to sort before it rotates. By
    // position the personal lanes are A, B, C. Preferring C starts there and wraps round to give
    // C, A, B. X and Y share a space, and Z is personal but archived.
    const QList<data::Track> lanes{track("C", 2), track("A", 0), track("B", 1), track("X", 3, QStringLiteral("space")),
                                   track("Z", 4, std::nullopt, true), track("Y", 5, QStringLiteral("space"))};
    struct Case {
        const char* preferred;
        QStringList order;
    } cases[] = {
        {"C", {"C", "A", "B"}},
        {"A", {"A", "B", "C"}},
        {"B", {"B", "C", "A"}},
        {"Z", {"A", "B", "C"}},      // archived: position order, no rotation
        {"missing", {"A", "B", "C"}}, // personal lanes
        {"Y", {"Y", "X"}},           // never mixed with personal lanes
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(TestRepository::_laneOrder(lanes, QString::fromLatin1(c.preferred))), c.order) << c.preferred;
}

TEST(LaneBusy, HalfOpenSpansTrayAndIgnoredBlocks)
{
    const auto t = [](int h, int m = 0) { return DateTime::local(2025, 3, 10, h, m); };
    const QList<LaneOccupant> blocks{{"a", "L", t(9), t(10), false}, {"tray", "L", t(10), t(12), true}};
    // Two rules meet here: "a" ends exactly at 10:00, and the tray block covering 10:00 to 12:00
    // is not counted.
    EXPECT_FALSE(TestRepository::_laneBusy(blocks, "L", t(10), t(11)));
    // One shared minute, 9:59 to 10:00, is enough to make the lane busy.
    EXPECT_TRUE(TestRepository::_laneBusy(blocks, "L", t(9, 59), t(11)));
    EXPECT_FALSE(TestRepository::_laneBusy(blocks, "M", t(9), t(10)));
    // The span is exactly that of "a", which is ignored, so a block does not get in its own way
    // when it is checked again.
    EXPECT_FALSE(TestRepository::_laneBusy(blocks, "L", t(9), t(10), {"a"}));
}

// Compares LaneSpans with _laneBusy, which serves as the reference. A change to the overlap rule
// has to be made in both or this fails.
TEST(LaneSpans, AnswerAsTheLaneCheckDoesOverTheSameBlocks)
{
    // Minutes count from midnight on 10 March, so values below zero or beyond 1440 reach into
    // other days.
    const auto t = [](int minutes) { return DateTime::local(2025, 3, 10, 0, 0) + Duration::fromMinutes(minutes); };
    // Touching, nested, overlapping, empty and tray blocks on two lanes.
    QList<LaneOccupant> blocks{{"a", "L", t(60), t(120), false},  {"b", "L", t(120), t(180), false},
                               {"c", "L", t(130), t(140), false}, {"d", "L", t(100), t(400), false},
                               {"e", "L", t(500), t(500), false}, {"tray", "L", t(600), t(700), true},
                               {"m", "M", t(0), t(30), false}};
    // And a seeded spread of many more.
    quint32 seed = 7;
    // A linear congruential generator with a fixed seed, so each run builds the same blocks.
    // Unsigned arithmetic makes the overflow well defined, and the shift drops the low bits, which
    // vary least in such a generator. The argument must be above zero, as it is the divisor.
    const auto next = [&seed](int below) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(below));
    };
    for (int i = 0; i < 300; ++i) {
        const int start = next(3000);
        // Braces evaluate their items left to right, so the draws happen in a fixed order. About
        // two in three blocks go to L, lengths run from 0 to 89 minutes, and about one in ten is a
        // tray block.
        blocks.append({QString::number(i), next(3) ? "L" : "N", t(start), t(start + next(90)), next(10) == 0});
    }
    // "d" covers 100 to 400 and hides "b" and "c" beneath it. Ignoring it must bring back whatever
    // gaps it covered, so ignored blocks cannot be folded into a merged span first. "7" and "8"
    // are ids from the seeded loop.
    for (const QSet<QString>& ignoring : {QSet<QString>{}, QSet<QString>{"d", "b", "7", "8"}}) {
        const LaneSpans spans(blocks, ignoring);
        // "none" has no blocks at all. Starts begin before the first block, and steps of 7 from
        // -20 also land exactly on 120, where "a" ends and "b" starts. Length 0 asks about an
        // empty span.
        for (const char* lane : {"L", "M", "N", "none"})
            for (int start = -20; start < 3100; start += 7)
                for (const int length : {0, 1, 10, 60, 400}) {
                    const bool naive = TestRepository::_laneBusy(blocks, lane, t(start), t(start + length), ignoring);
                    // ASSERT stops at the first difference, so a broken rule does not print
                    // thousands of lines.
                    ASSERT_EQ(spans.busy(lane, t(start), t(start + length)), naive)
                        << lane << " from " << start << " for " << length << (ignoring.isEmpty() ? "" : ", some ignored");
                }
    }
}

TEST(NextTrackName, CountsOnlyExactLaneNumbers)
{
    const auto named = [](QStringList names) {
        QList<data::Track> out;
        for (const auto& n : names) {
            auto t = track(n, out.size());
            t.name = n;
            out.append(t);
        }
        return TestRepository::_nextTrackNameFrom(out);
    };
    // Only "Lane 2" counts: "lane 5" has the wrong case and "Lane 10x" has a letter after the
    // number. So 2 + 1 gives 3.
    EXPECT_EQ(named({"Lane 2", "lane 5", "Lane 10x", "Focus"}), QStringLiteral("Lane 3"));
    EXPECT_EQ(named({}), QStringLiteral("Lane 1"));
    // Leading zeros are accepted, so "Lane 007" is 7. The highest number decides and not the first
    // gap, which gives 8 although 1 and 2 are unused.
    EXPECT_EQ(named({"Lane 007", "Lane 3"}), QStringLiteral("Lane 8"));
    // Extra spaces, a sign, a missing number and a digit outside ASCII (U+0664, Arabic-Indic four)
    // all disqualify a name, so numbering starts at 1.
    EXPECT_EQ(named({" Lane 4", "Lane 4 ", "Lane -4", "Lane ", "Lane \u0664"}), QStringLiteral("Lane 1"));
    // The first number does not fit in 64 bits. The second is the largest signed 64-bit value, to
    // which one cannot be added. Both are passed over, leaving 2 + 1.
    EXPECT_EQ(named({"Lane 99999999999999999999", "Lane 9223372036854775807", "Lane 2"}), QStringLiteral("Lane 3"));
}

TEST_F(PlacementTest, ResolveFindsTheFirstFreeLane)
{
    lane("B", 1);
    put("a", at(9), at(10));
    put("b", at(10, 30), at(11), "B");
    auto tray = block("tray", at(10), at(12));
    tray.unscheduled = true;
    put(tray);
    // "a" has just ended and the tray block does not count, so the preferred lane wins.
    EXPECT_EQ(wait(repo->resolveTrackForRange(at(10), at(11), "default")), QStringLiteral("default"));
    // "a" holds the default lane until 10:00, while B is free until 10:30.
    EXPECT_EQ(wait(repo->resolveTrackForRange(at(9, 30), at(10), "default")), QStringLiteral("B"));
    // Now "a" blocks one lane and "b" the other. The method only picks a lane and does not shift
    // the time, so there is no answer.
    EXPECT_EQ(wait(repo->resolveTrackForRange(at(9, 30), at(11), "default")), std::nullopt);
    // The last argument names the block being moved. Only "a" itself overlaps 9:10 to 10:10 on the
    // default lane, so it can slide along its own lane.
    EXPECT_EQ(wait(repo->resolveTrackForRange(at(9, 10), at(10, 10), "default", QStringLiteral("a"))),
              QStringLiteral("default"));
}

TEST_F(PlacementTest, PlaceRangeTakesTheEarliestFitAndThePreferredLaneOnTies)
{
    lane("A", 1);
    lane("B", 2);
    // With the default lane gone, A and B are the only candidates.
    wait(db->run([](sql::Executor& e) { data::deleteRows<data::Track>(e, data::byId("default")); }));
    put("a1", at(9), at(10), "A");
    put("a2", at(10), at(11), "A");
    put("b1", at(9), at(10), "B");
    // A is busy until 11:00 but B is free from 10:00. The earlier time outweighs the preferred
    // lane, and the half-hour length is kept.
    EXPECT_EQ(wait(repo->placeRange(at(9, 30), at(10), "A")), (Placement{at(10), at(10, 30), "B"}));

    wait(db->run([](sql::Executor& e) { data::deleteRows<data::TaskBlock>(e, data::byId("a2")); }));
    // Without "a2" both lanes are free from 10:00, and the tie goes to A.
    EXPECT_EQ(wait(repo->placeRange(at(9, 30), at(10), "A")), (Placement{at(10), at(10, 30), "A"}));
    EXPECT_EQ(wait(repo->placeRange(at(12), at(13), "A")), (Placement{at(12), at(13), "A"}));
}

TEST_F(PlacementTest, PlaceRangeLooksPastLongRunsOfBlocks)
{
    lane("B", 1);
    // Default is packed for four days, B for two; no gap fits 30 minutes.
    for (int i = 0; i < 4 * 48; ++i) {
        // Each half hour holds 25 busy minutes, leaving gaps of 5. The search has to go through
        // the whole run to find room.
        const DateTime s = at(0) + Duration::fromMinutes(30 * i);
        put(QStringLiteral("d%1").arg(i), s, s + Duration::fromMinutes(25));
        if (i < 2 * 48)
            put(QStringLiteral("b%1").arg(i), s, s + Duration::fromMinutes(25), "B");
    }
    // The last of B's 96 blocks starts at 23:30 on the 11th and ends at 23:55. The default lane
    // stays packed until the 13th, so B comes first although it is not preferred.
    EXPECT_EQ(wait(repo->placeRange(at(10), at(10, 30), "default")),
              (Placement{at(23, 55, 11), at(0, 25, 12), "B"}));
    // One busy lane only: the fit after its last block.
    EXPECT_EQ(wait(repo->placeRange(at(10, 0, 12), at(10, 30, 12), "default")),
              (Placement{at(10, 0, 12), at(10, 30, 12), "B"}));
    wait(db->run([](sql::Executor& e) { data::deleteRows<data::Track>(e, data::byId("B")); }));
    // Only the default lane is left; its 192nd block ends at 23:55 on the 13th.
    EXPECT_EQ(wait(repo->placeRange(at(10), at(10, 30), "default")),
              (Placement{at(23, 55, 13), at(0, 25, 14), "default"}));
    EXPECT_THROW(wait(repo->placeRange(at(10), at(9), "default")), InvalidArgument);
}

TEST_F(PlacementTest, ASpaceWithoutALaneGetsANewOne)
{
    // Archiving the only lane leaves no usable one, even though its row still exists and its id is
    // passed as the preferred lane.
    auto only = wait(db->getAllTracks()).first();
    only.archivedAt = at(7);
    wait(db->upsertTrack(only.toCompanion()));
    const auto id = wait(repo->resolveTrackForRange(at(9), at(10), "default"));
    ASSERT_TRUE(id);
    const auto tracks = wait(db->getAllTracks());
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks.last().id, *id);
    EXPECT_EQ(tracks.last().name, QStringLiteral("Lane 2")); // "default" is named "Lane 1"
    // The archived lane still counts for numbering: it holds position 0 and the name "Lane 1", so
    // the new lane follows both.
    EXPECT_EQ(tracks.last().position, 1);
}

TEST_F(PlacementTest, ConcurrentCreatesNeverShareALaneSpan)
{
    // All four creates ask for the same hour, and all are made before the first wait. If choosing
    // a place and storing the block were not one step, two could pick the same span.
    std::vector<Task<data::TaskBlock>> pending;
    for (int i = 0; i < 4; ++i)
        pending.push_back(repo->createBlock(at(9), at(10)));
    QList<data::TaskBlock> made;
    for (auto& p : pending)
        made.append(wait(std::move(p)));
    // Reads the rows back, so the check is against what was stored and not only against what the
    // calls returned.
    const QList<LaneOccupant> stored = [&] {
        QList<LaneOccupant> out;
        for (const auto& b : rows())
            out.append(LaneOccupant::of(b));
        return out;
    }();
    ASSERT_EQ(stored.size(), 4);
    for (const auto& b : made)
        EXPECT_FALSE(TestRepository::_laneBusy(stored, b.trackId, b.start, b.end, {b.id})) << b.start.toIso8601().toStdString();
    // One lane takes the four one-hour blocks in a row, in the order they were asked for: 9, 10,
    // 11, then 12.
    EXPECT_EQ(made.last().start, at(12));
}

TEST_F(PlacementTest, LanesForIgnoresTheOldSpansOfMovingBlocks)
{
    lane("B", 1);
    const auto a = put("a", at(9), at(10));
    const auto b = put("b", at(10), at(11));
    put("c", at(11), at(12));
    // "a" and "b" trade hours. Each new span lies on the other's old one, so both can stay on the
    // default lane only if the old spans of all moving blocks are left out.
    auto a2 = a;
    a2.start = at(10);
    a2.end = at(11);
    auto b2 = b;
    b2.start = at(9);
    b2.end = at(10);
    const auto lanes = wait(repo->_lanesFor({{a, a2}, {b, b2}}));
    EXPECT_EQ(lanes.value("a"), QStringLiteral("default"));
    EXPECT_EQ(lanes.value("b"), QStringLiteral("default"));

    auto tray = a2;
    tray.unscheduled = true;
    auto late = b;
    late.start = at(11);
    late.end = at(12);
    // A block bound for the tray gets no lane. "b" at 11:00 meets "c", which is not moving and so
    // still holds its span, and is sent to B.
    const auto more = wait(repo->_lanesFor({{a, tray}, {b, late}}));
    EXPECT_EQ(more.value("a"), std::nullopt);
    EXPECT_EQ(more.value("b"), QStringLiteral("B"));
}

TEST_F(PlacementTest, LaneHousekeeping)
{
    const auto first = wait(repo->addTrack(QStringLiteral(" Deep  ")));
    // The name is stored as given, outer spaces included.
    EXPECT_EQ(first.name, QStringLiteral(" Deep  "));
    EXPECT_EQ(first.position, 1);
    EXPECT_FALSE(first.updatedAt);
    const auto next = wait(repo->addNextTrack());
    // " Deep  " carries no lane number, so the count goes on from the default lane's "Lane 1".
    EXPECT_EQ(next.name, QStringLiteral("Lane 2"));
    EXPECT_EQ(next.position, 2);
    EXPECT_EQ(wait(repo->_nextTrackName()), QStringLiteral("Lane 3"));

    wait(repo->renameTrack(first.id, QStringLiteral("Focus")));
    auto tracks = wait(db->getAllTracks());
    EXPECT_EQ(tracks[1].name, QStringLiteral("Focus"));
    EXPECT_FALSE(tracks[1].updatedAt);

    auto tray = block("tray", at(9), at(10));
    tray.unscheduled = true;
    tray.trackId = first.id;
    put(tray);
    // A tray block still belongs to its lane, so the lane is not empty and is kept.
    EXPECT_FALSE(wait(repo->deleteTrackIfEmpty(first.id)));
    EXPECT_TRUE(wait(repo->deleteTrackIfEmpty(next.id)));
    EXPECT_EQ(wait(db->getAllTracks()).size(), 2);
    const auto stones = wait(db->getTombstones());
    // Only the lane really deleted leaves a tombstone; the refused delete writes none.
    ASSERT_EQ(stones.size(), 1);
    EXPECT_EQ(stones[0].rowId, next.id);
    // None of these lane changes can be undone as a step, the delete included.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(PlacementTest, ClanLaneIsMadeOnceAndTakenOutOfTheArchive)
{
    const auto made = wait(repo->ensureClanLane(QStringLiteral("space")));
    EXPECT_EQ(made.name, QStringLiteral("My lane"));
    EXPECT_EQ(made.cospaceId, QStringLiteral("space"));
    EXPECT_EQ(made.position, 1);
    auto archived = made;
    archived.archivedAt = at(7);
    wait(db->upsertTrack(archived.toCompanion()));
    const auto again = wait(repo->ensureClanLane(QStringLiteral("space")));
    // Equality covers the whole row, so the second call brings back the same lane with archivedAt
    // cleared and nothing else changed.
    EXPECT_EQ(again, made);
    EXPECT_EQ(wait(db->getAllTracks()).size(), 2);
}

} // namespace
